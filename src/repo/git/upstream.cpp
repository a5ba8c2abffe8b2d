/*
 * Works out branch upstreams from a configuration snapshot without building a remote object.
 * upstream_ref_name reads branch.<name>.remote and .merge, requires a valid remote name with a URL
 * or push URL, and maps the merge ref forward through that remote's fetch refspecs.
 * upstream_of_branch strips refs/heads/ from a branch reference, calls it, and looks the result
 * up. remote_branch_of goes the other way, mapping a remote-tracking ref back to a branch name.
 * Refspecs are parsed from the configuration on each call and freed by RefspecPtr.
 */
#include "repo/git/upstream.h"

#include <memory>
#include <string_view>
#include <vector>

#include "repo/git/git_handles.h"

namespace selvane {
namespace {

using RefspecPtr = GitPtr<git_refspec, git_refspec_free>;

// A failed lookup and an empty value both count as unset.
std::optional<std::string> value_of(git_config* config, const std::string& key) {
  const char* value = nullptr;
  if (git_config_get_string(&value, config, key.c_str()) != 0 || value == nullptr || *value == '\0')
    return std::nullopt;
  return std::string(value);
}

// Only presence counts: the value, even an empty one, is never looked at.
bool has_entry(git_config* config, const std::string& key) {
  git_config_entry* entry = nullptr;
  if (git_config_get_entry(&entry, config, key.c_str()) != 0) return false;
  git_config_entry_free(entry);
  return true;
}

// The fetch refspecs of `remote` in order; one that does not parse fails
// the whole remote, as it fails a lookup. No value pattern: that would be a
// regex.
std::optional<std::vector<RefspecPtr>> fetch_refspecs(git_config* config, const std::string& remote) {
  std::vector<RefspecPtr> refspecs;
  bool parsed = true;
  // The callback must be a plain function pointer, so the lambda captures nothing and reaches the
  // vector and flag through this payload.
  struct Collect {
    std::vector<RefspecPtr>* refspecs;
    bool* parsed;
  } collect{&refspecs, &parsed};
  auto each = [](const git_config_entry* entry, void* payload) -> int {
    auto& c = *static_cast<Collect*>(payload);
    git_refspec* refspec = nullptr;
    // A bad entry clears the flag but returns 0, so the walk goes on; the whole list is then
    // dropped.
    if (entry->value == nullptr || git_refspec_parse(&refspec, entry->value, 1) != 0) {
      *c.parsed = false;
      return 0;
    }
    c.refspecs->emplace_back(refspec);
    return 0;
  };
  const int rc =
      git_config_get_multivar_foreach(config, ("remote." + remote + ".fetch").c_str(), nullptr, each, &collect);
  // GIT_ENOTFOUND means the remote has no fetch lines: an empty list, not a failure.
  if ((rc != 0 && rc != GIT_ENOTFOUND) || !parsed) return std::nullopt;
  return refspecs;
}

}  // namespace

std::optional<std::string> remote_branch_of(git_config* config, const std::vector<std::string>& remotes,
                                            const std::string& ref) {
  // Remotes are tried in the given order; the first refspec that writes `ref` from a branch
  // decides.
  for (const auto& remote : remotes) {
    auto refspecs = fetch_refspecs(config, remote);
    if (!refspecs) continue;
    for (const auto& refspec : *refspecs) {
      if (!git_refspec_dst_matches(refspec.get(), ref.c_str())) continue;
      GitBuf out;
      if (git_refspec_rtransform(&out.buf, refspec.get(), ref.c_str()) != 0) continue;
      std::string source = out.str();
      if (source.starts_with("refs/heads/")) return source.substr(11);
    }
  }
  return std::nullopt;
}

std::optional<std::string> upstream_ref_name(git_config* config, const std::string& branch) {
  const auto remote = value_of(config, "branch." + branch + ".remote");
  const auto merge = value_of(config, "branch." + branch + ".merge");
  if (!remote || !merge) return std::nullopt;
  // Remote "." names the repository itself: merge is already the upstream's full name, such as
  // "refs/heads/main".
  if (*remote == ".") return merge;
  // A remote exists when it has a URL of either kind, and has a valid name.
  int valid = 0;
  if (git_remote_name_is_valid(&valid, remote->c_str()) != 0 || !valid) return std::nullopt;
  if (!has_entry(config, "remote." + *remote + ".url") && !has_entry(config, "remote." + *remote + ".pushurl"))
    return std::nullopt;

  auto refspecs = fetch_refspecs(config, *remote);
  if (!refspecs) return std::nullopt;
  for (const auto& refspec : *refspecs) {
    if (!git_refspec_src_matches(refspec.get(), merge->c_str())) continue;
    GitBuf out;
    if (git_refspec_transform(&out.buf, refspec.get(), merge->c_str()) != 0) return std::nullopt;
    return out.str();
  }
  return std::nullopt;
}

RefPtr upstream_of_branch(git_repository* repo, git_config* config, git_reference* branch) {
  constexpr std::string_view heads = "refs/heads/";
  const std::string_view full = git_reference_name(branch);
  // Only a reference under refs/heads/ can have an upstream; without a configuration there is
  // none.
  if (config == nullptr || !full.starts_with(heads)) return nullptr;
  const auto name = upstream_ref_name(config, std::string(full.substr(heads.size())));
  git_reference* raw = nullptr;
  // A configured upstream that was never fetched has no reference, and so also gives null.
  if (!name || git_reference_lookup(&raw, repo, name->c_str()) != 0) return nullptr;
  return RefPtr(raw);
}

}  // namespace selvane
