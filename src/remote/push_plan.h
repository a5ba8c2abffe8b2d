#pragma once
// What a bare `git push` or `git push <remote>` pushes, decided as git 2.39
// decides it (builtin/push.c): which remote, from branch.<b>.pushRemote,
// remote.pushDefault, branch.<b>.remote and "origin"; which refspecs, from
// remote.<name>.push or else push.default. A pure function of configuration
// values, so that every rule is a row in a table tested against git; reading
// the values is push_settings.h, carrying the plan out is run_push.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace selvane::remote {

struct PushSettings {
  std::optional<std::string> branch;               // the current branch's short name; none on a detached HEAD
  std::optional<std::string> named_remote;         // `git push <remote>`; none for a bare `git push`
  std::optional<std::string> push_default;         // push.default; none when unset
  bool auto_setup_remote = false;                  // push.autoSetupRemote
  bool auto_setup_merge_simple = false;            // branch.autoSetupMerge is "simple" (only changes git's advice)
  std::optional<std::string> branch_push_remote;   // branch.<b>.pushRemote
  std::optional<std::string> remote_push_default;  // remote.pushDefault
  std::optional<std::string> branch_remote;        // branch.<b>.remote
  std::vector<std::string> branch_merge;           // branch.<b>.merge, every value in order
  // Every configured remote, with its remote.<name>.push values in order.
  std::map<std::string, std::vector<std::string>> remotes;
};

struct PushPlan {
  std::string remote;
  // As git reads them: full names, short names, patterns, ":" for matching,
  // a leading "+" to force. push_refspecs.h turns them into ref updates.
  std::vector<std::string> refspecs;
  // push.autoSetupRemote on a branch without upstream: after the push, the
  // branch tracks what it was pushed to, as `git push -u` leaves it.
  bool set_upstream = false;
};

// The plan, or git's refusal in its own words: the whole text git prints on
// standard error ("fatal: The current branch feat has no upstream branch.\n…"),
// without the final line feed.
std::expected<PushPlan, std::string> plan_push(const PushSettings& settings);

}  // namespace selvane::remote
