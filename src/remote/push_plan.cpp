/*
 * Works out, as git does, which remote a push goes to and which refspecs it sends, or else the
 * exact text git prints when it refuses. plan_push checks push.default first and then chooses the
 * remote. A remote with its own push refspecs uses them as they are; otherwise default_refspecs
 * applies the push.default mode, using upstream_ref and simple_mismatch to check the upstream. The
 * final newlines of those refusals are trimmed before they are returned.
 */
#include "remote/push_plan.h"

namespace selvane::remote {
namespace {

// Unspecified behaves like Simple; the only difference is an extra hint in simple_mismatch.
enum class Mode { Unspecified, Simple, Upstream, Current, Matching, Nothing };

// nullopt means the value is set but not recognised; plan_push turns that into the malformed-value
// error.
std::optional<Mode> mode_of(const std::optional<std::string>& value) {
  if (!value) return Mode::Unspecified;
  // git compares the values exactly, case and all; "tracking" is the old name of "upstream".
  if (*value == "simple") return Mode::Simple;
  if (*value == "upstream" || *value == "tracking") return Mode::Upstream;
  if (*value == "current") return Mode::Current;
  if (*value == "matching") return Mode::Matching;
  if (*value == "nothing") return Mode::Nothing;
  return std::nullopt;
}

// git's remote_for_branch: the branch's remote, else the only remote, else
// "origin" (which need not exist).
std::string remote_for_branch(const PushSettings& s) {
  // A branch remote counts only while on a branch. With exactly one configured remote, that
  // remote's name is used.
  if (s.branch && s.branch_remote) return *s.branch_remote;
  if (s.remotes.size() == 1) return s.remotes.begin()->first;
  return "origin";
}

// Order: the branch's push remote, then the default push remote, then the fetch-side choice of
// remote_for_branch.
std::string push_remote_for_branch(const PushSettings& s) {
  if (s.branch && s.branch_push_remote) return *s.branch_push_remote;
  if (s.remote_push_default) return *s.remote_push_default;
  return remote_for_branch(s);
}

std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

// git's get_upstream_ref: what branch.<b>.merge names, or the refusal when
// the branch has none (or several).
std::expected<std::string, std::string> upstream_ref(const PushSettings& s, const std::string& branch,
                                                     const std::string& remote) {
  // autoSetupRemote with no merge entry takes the branch's own name as the upstream: branch
  // "topic" gives refs/heads/topic. This holds even when the branch has no remote.
  if (s.branch_merge.empty() && s.auto_setup_remote) return "refs/heads/" + branch;
  if (s.branch_merge.empty() || !s.branch_remote) {
    std::string text = "fatal: The current branch " + branch +
                       " has no upstream branch.\n"
                       "To push the current branch and set the remote as upstream, use\n"
                       "\n"
                       "    git push --set-upstream " +
                       remote + " " + branch + "\n";
    if (!s.auto_setup_remote)
      text +=
          "\n"
          "To have this happen automatically for branches without a tracking\n"
          "upstream, see 'push.autoSetupRemote' in 'git help config'.\n";
    return refuse(std::move(text));
  }
  // Several merge entries leave no single destination.
  if (s.branch_merge.size() != 1)
    return refuse("fatal: The current branch " + branch + " has multiple upstream branches, refusing to push.");
  return s.branch_merge.front();
}

std::string simple_mismatch(const PushSettings& s, const std::string& remote, std::string upstream, Mode mode) {
  // Removes the 11-character "refs/heads/" so the hint shows "main" rather than "refs/heads/main".
  if (upstream.starts_with("refs/heads/")) upstream.erase(0, 11);
  std::string text =
      "fatal: The upstream branch of your current branch does not match\n"
      "the name of your current branch.  To push to the upstream branch\n"
      "on the remote, use\n"
      "\n"
      "    git push " +
      remote + " HEAD:" + upstream +
      "\n"
      "\n"
      "To push to the branch of the same name on the remote, use\n"
      "\n"
      "    git push " +
      remote + " HEAD\n";
  if (mode == Mode::Unspecified)
    text += "\nTo choose either option permanently, see push.default in 'git help config'.\n";
  if (!s.auto_setup_merge_simple)
    text +=
        "\n"
        "To avoid automatically configuring an upstream branch when its name\n"
        "won't match the local branch, see option 'simple' of branch.autoSetupMerge\n"
        "in 'git help config'.\n";
  return text;
}

std::string without_final_newlines(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// git's setup_default_push_refspecs.
std::expected<PushPlan, std::string> default_refspecs(const PushSettings& s, Mode mode, PushPlan plan) {
  // ":" sends each branch that exists under the same name on both sides.
  if (mode == Mode::Matching) {
    plan.refspecs = {":"};
    return plan;
  }
  if (mode == Mode::Nothing)
    return refuse("fatal: You didn't specify any refspecs to push, and push.default is \"nothing\".");
  if (!s.branch)
    return refuse(
        "fatal: You are not currently on a branch.\n"
        "To push the history leading to the current (detached HEAD)\n"
        "state now, use\n"
        "\n"
        "    git push " +
        plan.remote + " HEAD:<name-of-remote-branch>\n");

  const std::string& branch = *s.branch;
  const std::string ref = "refs/heads/" + branch;
  std::string dst = ref;
  // Compares against the branch's fetch remote, not its push remote. A branch whose push remote
  // differs therefore makes simple act as current, and makes upstream refuse.
  const bool same_remote = plan.remote == remote_for_branch(s);
  switch (mode) {
    case Mode::Unspecified:
    case Mode::Simple: {
      // Pushing anywhere but the upstream's remote, simple acts as current.
      if (!same_remote) break;
      auto upstream = upstream_ref(s, branch, plan.remote);
      if (!upstream) return std::unexpected(upstream.error());
      // E.g. branch "topic" whose merge entry is refs/heads/main is refused, naming "HEAD:main".
      if (*upstream != ref) return refuse(simple_mismatch(s, plan.remote, *upstream, mode));
      break;
    }
    case Mode::Upstream: {
      if (!same_remote)
        return refuse("fatal: You are pushing to remote '" + plan.remote +
                      "', which is not the upstream of\n"
                      "your current branch '" +
                      branch +
                      "', without telling me what to push\n"
                      "to update which remote branch.");
      auto upstream = upstream_ref(s, branch, plan.remote);
      if (!upstream) return std::unexpected(upstream.error());
      dst = *upstream;
      break;
    }
    // Current keeps ref:ref; Matching and Nothing have already returned.
    default: break;
  }
  // E.g. "refs/heads/topic:refs/heads/topic", or under upstream
  // "refs/heads/topic:refs/heads/main".
  plan.refspecs = {ref + ":" + dst};
  // Set in every mode that reaches here, current included, when autoSetupRemote is on and the
  // branch has no merge entry.
  plan.set_upstream = s.auto_setup_remote && s.branch_merge.empty();
  return plan;
}

}  // namespace

std::expected<PushPlan, std::string> plan_push(const PushSettings& settings) {
  const auto mode = mode_of(settings.push_default);
  // Dereferencing is sound here, because mode_of gives nullopt only for a value that is set.
  if (!mode)
    return refuse("error: malformed value for push.default: " + *settings.push_default +
                  "\n"
                  "error: must be one of nothing, matching, simple, upstream or current");
  PushPlan plan;
  plan.remote = settings.named_remote ? *settings.named_remote : push_remote_for_branch(settings);
  const auto configured = settings.remotes.find(plan.remote);
  if (configured == settings.remotes.end()) {
    // git would take a name that is no remote for a URL or a path; Selvane
    // pushes to configured remotes only, and says what git says when that
    // path holds no repository.
    if (!settings.named_remote && !settings.branch_push_remote && !settings.remote_push_default &&
        !(settings.branch && settings.branch_remote))
      return refuse(
          "fatal: No configured push destination.\n"
          "Either specify the URL from the command-line or configure a remote repository using\n"
          "\n"
          "    git remote add <name> <url>\n"
          "\n"
          "and then push using the remote name\n"
          "\n"
          "    git push <name>");
    return refuse("fatal: '" + plan.remote +
                  "' does not appear to be a git repository\n"
                  "fatal: Could not read from remote repository.\n"
                  "\n"
                  "Please make sure you have the correct access rights\n"
                  "and the repository exists.");
  }
  // Configured push refspecs take precedence over push.default, so the branch and upstream checks
  // never run for this remote.
  if (!configured->second.empty()) {
    plan.refspecs = configured->second;
    return plan;
  }
  auto planned = default_refspecs(settings, *mode, std::move(plan));
  if (!planned) return std::unexpected(without_final_newlines(std::move(planned.error())));
  return planned;
}

}  // namespace selvane::remote
