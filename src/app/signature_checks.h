#pragma once
// The signatures of the commits the user looks at, checked one at a time
// beside the window (a verifier may take a while, or wait on a keyring) and
// remembered for the rest of the session by commit id. The History details
// ask for the selected commit's and show "checking…" until it is known.

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "repo/history/commit_signature.h"

namespace selvane::app {

class SignatureChecks {
 public:
  using Check = Result<CommitSignature>;
  SignatureChecks() = default;
  SignatureChecks(const SignatureChecks&) = delete;
  SignatureChecks& operator=(const SignatureChecks&) = delete;
  // Stops a check still running (its verifier too) and waits for its thread.
  ~SignatureChecks();

  // What is known of `id`, or nothing yet.
  const Check* known(const std::string& id) const;
  // Starts a check of `id` unless it is known or being checked; one asked
  // for while another runs waits for it (only the newest wish waits).
  void want(const std::string& root, const std::string& id);
  // Takes the running check's answer once it has ended, and starts the wish
  // that waited. True when an answer came in (the window redraws).
  bool settle();
  bool running() const { return running_.has_value(); }
  // Another repository: what was known is forgotten and a running check is
  // stopped.
  void forget();

 private:
  struct Running {
    std::string root, id;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::future<Check> answer;
  };
  void start(const std::string& root, const std::string& id);

  std::map<std::string, Check> known_;
  std::optional<Running> running_;
  std::optional<std::pair<std::string, std::string>> wanted_;
};

}  // namespace selvane::app
