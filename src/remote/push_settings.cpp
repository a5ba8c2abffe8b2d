/*
 * Fills a PushSettings for plan_push from one repository: the branch HEAD names, then the push
 * keys from one configuration snapshot, the branch.<b> keys only when HEAD names a branch, and
 * each configured remote's push values. An unset or unreadable key becomes none or an empty list;
 * only failing to take the snapshot is an error.
 */
#include "remote/push_settings.h"

#include "repo/git/git_handles.h"
#include "repo/git/remote_config.h"

namespace selvane::remote {
namespace {

// Any failed lookup, an unset key included, gives none rather than an error.
std::optional<std::string> string_value(git_config* config, const std::string& name) {
  const char* value = nullptr;
  if (git_config_get_string(&value, config, name.c_str()) != 0 || value == nullptr) return std::nullopt;
  return std::string(value);
}

// Values arrive in configuration order, a null value becoming an empty string; the call's result
// is not checked, so an unset key gives an empty list.
std::vector<std::string> every_value(git_config* config, const std::string& name) {
  std::vector<std::string> values;
  auto each = [](const git_config_entry* entry, void* payload) {
    static_cast<std::vector<std::string>*>(payload)->emplace_back(entry->value != nullptr ? entry->value : "");
    return 0;
  };
  git_config_get_multivar_foreach(config, name.c_str(), nullptr, each, &values);
  return values;
}

// The branch HEAD names, born or not; none when HEAD is detached.
std::optional<std::string> head_branch(git_repository* repo) {
  git_reference* raw = nullptr;
  if (git_reference_lookup(&raw, repo, "HEAD") != 0) return std::nullopt;
  RefPtr head(raw);
  if (git_reference_type(head.get()) != GIT_REFERENCE_SYMBOLIC) return std::nullopt;
  const std::string target = git_reference_symbolic_target(head.get());
  if (!target.starts_with("refs/heads/")) return std::nullopt;
  // Drops the 11 characters of "refs/heads/": "refs/heads/feat" gives "feat".
  return target.substr(11);
}

}  // namespace

Result<PushSettings> read_push_settings(git_repository* repo, const std::optional<std::string>& named_remote) {
  git_config* raw = nullptr;
  // A snapshot, so every read below sees the same configuration.
  if (int rc = git_repository_config_snapshot(&raw, repo); rc < 0)
    return std::unexpected(OpError::from_git(rc).wrap("cannot read the Git configuration"));
  ConfigPtr config(raw);
  PushSettings s;
  s.named_remote = named_remote;
  s.branch = head_branch(repo);
  s.push_default = string_value(config.get(), "push.default");
  int flag = 0;
  // Unset or not a boolean leaves the flag false.
  s.auto_setup_remote = git_config_get_bool(&flag, config.get(), "push.autoSetupRemote") == 0 && flag != 0;
  // An unset key is none, which never equals "simple".
  s.auto_setup_merge_simple = string_value(config.get(), "branch.autoSetupMerge") == "simple";
  s.remote_push_default = string_value(config.get(), "remote.pushDefault");
  // On a detached HEAD the branch keys stay none and empty.
  if (s.branch) {
    const std::string section = "branch." + *s.branch + ".";
    s.branch_push_remote = string_value(config.get(), section + "pushRemote");
    s.branch_remote = string_value(config.get(), section + "remote");
    s.branch_merge = every_value(config.get(), section + "merge");
  }
  for (const auto& remote : configured_remotes(repo))
    s.remotes[remote.name] = every_value(config.get(), "remote." + remote.name + ".push");
  return s;
}

}  // namespace selvane::remote
