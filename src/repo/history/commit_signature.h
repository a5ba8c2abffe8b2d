#pragma once
// Whether a commit is signed, and whether its signature verifies, as
// `git log --format=%G?` tells it: git runs the verifier the repository is
// set up for (gpg, gpgsm, ssh-keygen with gpg.ssh.allowedSignersFile) with
// the user's keyring and trust. Unsigned commits are told apart by their own
// bytes, without starting git; a signed one costs a run of git and its
// verifier, so the caller runs this off the window's thread.

#include <atomic>
#include <string>

#include "repo/op_error.h"

namespace selvane {

struct CommitSignature {
  bool is_signed = false;  // the commit object carries a signature
  // git's %G?: G good, B bad, U good of unknown validity, X good but
  // expired, Y good by an expired key, R good by a revoked key, E cannot be
  // checked (a missing key), N none (git also says N when it could not
  // check at all: `problem` then says why).
  char verdict = 'N';
  std::string signer;   // %GS
  std::string key;      // %GK
  std::string problem;  // the first line git wrote to its standard error, if any
  bool operator==(const CommitSignature&) const = default;
};

// `id` is a full commit id. Fails when the commit cannot be read, when git
// cannot be run, or when `cancel` turns true.
Result<CommitSignature> read_commit_signature(const std::string& root, const std::string& id,
                                              const std::atomic<bool>* cancel = nullptr);

}  // namespace selvane
