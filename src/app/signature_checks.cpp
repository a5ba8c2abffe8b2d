/*
 * Checks commit signatures one at a time on a background thread and caches each answer by commit
 * id. want starts a check or stores a single waiting wish; settle stores a finished answer, then
 * starts that wish. forget, also run by the destructor, cancels and waits for any running check
 * and clears the cache and the wish.
 */
#include "app/signature_checks.h"

#include <chrono>

namespace selvane::app {
namespace {
// A session that looks at more commits than this starts over; each answer
// is small, the bound only keeps a long day from growing without end.
constexpr size_t kKnownCap = 4096;
}  // namespace

SignatureChecks::~SignatureChecks() { forget(); }

const SignatureChecks::Check* SignatureChecks::known(const std::string& id) const {
  auto it = known_.find(id);
  return it == known_.end() ? nullptr : &it->second;
}

// A wish for the id already running is dropped, and emplace replaces any earlier wish, so only the
// newest waits.
void SignatureChecks::want(const std::string& root, const std::string& id) {
  if (known_.contains(id)) return;
  if (!running_)
    start(root, id);
  else if (running_->id != id)
    wanted_.emplace(root, id);
}

void SignatureChecks::start(const std::string& root, const std::string& id) {
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto answer =
      std::async(std::launch::async, [root, id, cancel] { return read_commit_signature(root, id, cancel.get()); });
  running_ = Running{root, id, std::move(cancel), std::move(answer)};
}

bool SignatureChecks::settle() {
  if (!running_ || running_->answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  // At kKnownCap entries the whole map is emptied before the new answer goes in.
  if (known_.size() >= kKnownCap) known_.clear();
  known_.insert_or_assign(running_->id, running_->answer.get());
  running_.reset();
  if (wanted_) {
    auto [root, id] = std::move(*wanted_);
    wanted_.reset();
    // The wish may have become known while it waited, so it is checked again.
    if (!known_.contains(id)) start(root, id);
  }
  return true;
}

void SignatureChecks::forget() {
  if (running_) {
    // The flag is shared with the running read; it is set before waiting on that thread.
    running_->cancel->store(true);
    running_->answer.wait();
    running_.reset();
  }
  wanted_.reset();
  known_.clear();
}

}  // namespace selvane::app
