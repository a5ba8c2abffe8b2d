// Branches with their upstream distances, tags, stashes and remotes.
#include "repo/git/git_handles.h"
#include "repo/git/remote_config.h"
#include "repo/load/snapshot_parts.h"
#include "repo/text.h"
#include "repo/git/upstream.h"

namespace selvane::load {
namespace {

// The target stays empty when the upstream reference has no direct target, and ahead/behind is
// then skipped.
struct Upstream {
  std::string name;
  std::optional<git_oid> target;
};

// Gives nothing when the branch has no upstream, or when the upstream's name cannot be read or is
// not valid UTF-8.
std::optional<Upstream> upstream_of(git_repository* repo, git_config* config, git_reference* branch) {
  // Not git_branch_upstream: it looks the remote up, which leaks (upstream.h).
  RefPtr upstream = upstream_of_branch(repo, config, branch);
  if (!upstream) return std::nullopt;
  const char* name = nullptr;
  if (git_branch_name(&name, upstream.get()) != 0 || name == nullptr || !is_valid_utf8(name)) return std::nullopt;
  Upstream out{name, std::nullopt};
  if (const git_oid* t = git_reference_target(upstream.get())) out.target = *t;
  return out;
}

}  // namespace

void read_branches(git_repository* repo, RepoSnapshot& snap) {
  git_branch_iterator* raw = nullptr;
  if (git_branch_iterator_new(&raw, repo, GIT_BRANCH_ALL) != 0) return;
  BranchIterPtr iter(raw);
  git_config* config_raw = nullptr;
  // The config snapshot is read once and shared by every branch. If reading it fails, config holds
  // null and is passed on as such.
  ConfigPtr config(git_repository_config_snapshot(&config_raw, repo) == 0 ? config_raw : nullptr);
  git_reference* ref = nullptr;
  git_branch_t type;
  // Any nonzero result ends the loop, whether it is the normal end of iteration or an error, so
  // the list may be partial.
  while (git_branch_next(&ref, &type, iter.get()) == 0) {
    // The branch is owned at once, so a branch skipped by `continue` is still released.
    RefPtr branch(ref);
    const char* name = nullptr;
    if (git_branch_name(&name, branch.get()) != 0 || name == nullptr || !is_valid_utf8(name)) continue;
    BranchInfo info;
    info.name = name;
    info.is_remote = type == GIT_BRANCH_REMOTE;
    const git_oid* target = git_reference_target(branch.get());
    RefPtr resolved;
    // A symbolic reference has no direct target, so it is resolved below to find its commit.
    if (git_reference_type(branch.get()) == GIT_REFERENCE_SYMBOLIC) {
      // origin/HEAD names another remote branch; show it and its commit.
      const std::string_view to = git_reference_symbolic_target(branch.get());
      // Example: "refs/remotes/origin/main" gives points_to "origin/main". If neither prefix
      // matches, points_to stays unset.
      for (std::string_view prefix : {"refs/remotes/", "refs/heads/"})
        if (to.starts_with(prefix) && is_valid_utf8(to.substr(prefix.size())))
          info.points_to = std::string(to.substr(prefix.size()));
      git_reference* raw_resolved = nullptr;
      // `resolved` owns the reference that `target` points into, so it must live to the end of the
      // iteration. If resolving fails, target stays null and the short id and ahead/behind are
      // left unset.
      if (git_reference_resolve(&raw_resolved, branch.get()) == 0) {
        resolved.reset(raw_resolved);
        target = git_reference_target(resolved.get());
      }
    }
    if (target != nullptr) info.target_short = oid_short(target);
    const auto upstream = upstream_of(repo, config.get(), branch.get());
    if (upstream) info.upstream = upstream->name;
    if (upstream && target != nullptr && upstream->target) {
      size_t ahead = 0, behind = 0;
      // The counts are set only when both commits are known and the graph walk succeeds; otherwise
      // the defaults remain.
      if (git_graph_ahead_behind(&ahead, &behind, repo, target, &*upstream->target) == 0) {
        info.ahead = static_cast<uint32_t>(ahead);
        info.behind = static_cast<uint32_t>(behind);
      }
    }
    // snap.head_label must already be filled in before this runs. A remote branch is never marked
    // as HEAD.
    info.is_head = !info.is_remote && info.name == snap.head_label;
    snap.branches.push_back(std::move(info));
  }
}

void read_tags(git_repository* repo, RepoSnapshot& snap) {
  GitStrArray names;
  // When listing fails, snap.tags is left untouched. A tag that does not resolve is still added,
  // with only its name.
  if (git_tag_list(&names.arr, repo) != 0) return;
  for (size_t i = 0; i < names.arr.count; ++i) {
    const std::string name = names.arr.strings[i];
    TagInfo tag;
    tag.name = lossy_utf8(name);
    git_object* raw = nullptr;
    if (git_revparse_single(&raw, repo, ("refs/tags/" + name).c_str()) == 0) {
      ObjectPtr object(raw);
      // For an annotated tag the object is the tag object itself, so this is its id, not the
      // commit's.
      tag.target_short = oid_short(git_object_id(object.get()));
      if (git_object_type(object.get()) == GIT_OBJECT_TAG) {
        const char* message = git_tag_message(reinterpret_cast<git_tag*>(object.get()));
        // A message that is not valid UTF-8 is dropped rather than converted lossily.
        if (message != nullptr && is_valid_utf8(message)) tag.message = std::string(trim(message));
      }
    }
    snap.tags.push_back(std::move(tag));
  }
}

void read_stashes(git_repository* repo, RepoSnapshot& snap) {
  // Stash enumeration goes through its own handle on the git directory.
  git_repository* raw = nullptr;
  if (git_repository_open(&raw, git_repository_path(repo)) != 0) return;
  RepoPtr second(raw);
  auto each = [](size_t index, const char* message, const git_oid*, void* payload) -> int {
    auto& list = *static_cast<std::vector<StashInfo>*>(payload);
    StashInfo stash;
    stash.message = lossy_utf8(message);
    stash.index = static_cast<uint32_t>(index);
    constexpr std::string_view prefix = "WIP on ";
    // Example: "WIP on main: 1a2b msg" gives branch "main". Without a ':', the whole rest becomes
    // the branch. Other messages leave branch empty.
    if (std::string_view(stash.message).starts_with(prefix)) {
      const std::string_view rest = std::string_view(stash.message).substr(prefix.size());
      stash.branch = std::string(rest.substr(0, rest.find(':')));
    }
    list.push_back(std::move(stash));
    return 0;
  };
  std::vector<StashInfo> stashes;
  // Stashes are collected locally, so snap.stashes is replaced only on success; a failed
  // enumeration leaves it as it was.
  if (git_stash_foreach(second.get(), each, &stashes) == 0) snap.stashes = std::move(stashes);
}

void read_remotes(git_repository* repo, RepoSnapshot& snap) {
  for (auto& remote : configured_remotes(repo)) {
    RemoteInfo info;
    info.name = lossy_utf8(remote.name);
    // Shown on screen and printed by tools: never with a password in it.
    if (is_valid_utf8(remote.url)) info.url = mask_url_credentials(remote.url);
    snap.remotes.push_back(std::move(info));
  }
}

}  // namespace selvane::load
