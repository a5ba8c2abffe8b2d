#include "remote/cancellation.h"

namespace selvane::remote {
namespace {
thread_local const std::atomic<bool>* t_flag = nullptr;
}  // namespace

CancellationScope::CancellationScope(const std::atomic<bool>* flag) : previous_(t_flag) { t_flag = flag; }
CancellationScope::~CancellationScope() { t_flag = previous_; }

bool cancel_requested() { return t_flag != nullptr && t_flag->load(std::memory_order_relaxed); }

}  // namespace selvane::remote
