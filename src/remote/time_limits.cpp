/*
 * Keeps the process-wide limits behind one mutex; readers get a copy, unaffected by later changes.
 */
#include "remote/time_limits.h"

#include <mutex>

namespace selvane::remote {
namespace {
std::mutex g_lock;
TimeLimits g_limits;
}  // namespace

TimeLimits time_limits() {
  std::lock_guard guard(g_lock);
  return g_limits;
}

void set_time_limits(const TimeLimits& limits) {
  std::lock_guard guard(g_lock);
  g_limits = limits;
}

}  // namespace selvane::remote
