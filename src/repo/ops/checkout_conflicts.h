#pragma once
// The files the fast-forward of a pull refuses to overwrite, collected while
// libgit2 checks them out, so that a refusal names them and says what to do,
// as git's merge does. libgit2's own text ("1 conflict prevents checkout")
// names neither. (Switching branches plans its refusals in ops_checkout.cpp.)

#include <git2.h>

#include <string>
#include <vector>

#include "repo/op_error.h"

namespace selvane {

class CheckoutConflicts {
 public:
  // Makes `options` report conflicts here; `this` must outlive the checkout.
  void attach(git_checkout_options& options);
  const std::vector<std::string>& paths() const { return paths_; }
  // For a checkout that failed with `code`: the files and the advice when
  // conflicts were seen, over libgit2's error; libgit2's error alone otherwise.
  OpError error(int code) const;

 private:
  static int notify(git_checkout_notify_t why, const char* path, const git_diff_file*, const git_diff_file*,
                    const git_diff_file*, void* payload);
  std::vector<std::string> paths_;
};

}  // namespace selvane
