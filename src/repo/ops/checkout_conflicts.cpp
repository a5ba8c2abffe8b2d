#include "repo/ops/checkout_conflicts.h"

#include "repo/text.h"

namespace selvane {

void CheckoutConflicts::attach(git_checkout_options& options) {
  options.notify_flags |= GIT_CHECKOUT_NOTIFY_CONFLICT;
  options.notify_cb = &CheckoutConflicts::notify;
  options.notify_payload = this;
}

int CheckoutConflicts::notify(git_checkout_notify_t why, const char* path, const git_diff_file*, const git_diff_file*,
                              const git_diff_file*, void* payload) {
  // No exception may cross libgit2: push_back is the one thing that could throw.
  try {
    if (why == GIT_CHECKOUT_NOTIFY_CONFLICT && path != nullptr)
      static_cast<CheckoutConflicts*>(payload)->paths_.push_back(lossy_utf8(path));
  } catch (...) {
    return -1;
  }
  return 0;  // go on: every conflicting file is named, not just the first
}

OpError CheckoutConflicts::error(int code) const {
  OpError cause = OpError::from_git(code);
  if (paths_.empty()) return cause;
  std::string files;
  for (const auto& p : paths_) files += (files.empty() ? "" : ", ") + p;
  // Worded as the checkout of a branch words it (ops_checkout.cpp), with git's advice.
  return std::move(cause).wrap("Your local changes to the following files would be overwritten by merge: " + files +
                               "; commit or stash them before you merge");
}

}  // namespace selvane
