/*
 * Each thread has its own cancellation flag. A scope saves the flag it replaces and puts it back
 * when it ends, so nested scopes unwind in order.
 */
#include "remote/cancellation.h"

namespace selvane::remote {
namespace {
thread_local const std::atomic<bool>* t_flag = nullptr;
}  // namespace

CancellationScope::CancellationScope(const std::atomic<bool>* flag) : previous_(t_flag) { t_flag = flag; }
CancellationScope::~CancellationScope() { t_flag = previous_; }

const std::atomic<bool>* cancellation_flag() { return t_flag; }

bool cancel_requested() { return t_flag != nullptr && t_flag->load(std::memory_order_relaxed); }

}  // namespace selvane::remote
