// Identity, head description and the three change lists with their diffs.
#include "repo/diff/diff_collect.h"
#include "repo/git/git_handles.h"
#include "repo/git/skip_worktree.h"
#include "repo/load/snapshot_parts.h"
#include "repo/load/untracked_walk.h"
#include "repo/text.h"

namespace selvane::load {
namespace {

std::string config_text(git_config* config, const char* key) {
  GitBuf value;
  if (git_config_get_string_buf(&value.buf, config, key) != 0) return {};
  return lossy_utf8(value.str());
}

// An entry is listed under its path after any staged rename, as `git status`
// does; the path before it is kept for the rename's own row. Conflicts and
// plain changes have the same path on both sides.
//
// Both are the bytes git stores, not text: "caf\xe9.txt" and a name spelt
// with a real U+FFFD are two files, and every operation on a row must reach
// the one it shows. Only what is drawn or printed is made valid UTF-8.
struct EntryPaths {
  std::string path;
  std::string renamed_from;  // empty unless the index holds a rename
};

EntryPaths entry_paths(const git_status_entry* entry) {
  EntryPaths p;
  const git_diff_delta* delta = entry->head_to_index ? entry->head_to_index : entry->index_to_workdir;
  if (delta == nullptr) return p;
  const char* path = delta->new_file.path ? delta->new_file.path : delta->old_file.path;
  if (path) p.path = path;
  if ((entry->status & GIT_STATUS_INDEX_RENAMED) && entry->head_to_index->old_file.path)
    p.renamed_from = entry->head_to_index->old_file.path;
  return p;
}

// The entry's last row takes its paths rather than copies: on a list of
// 100,000 untracked files that is as many allocations fewer.
FileChange change(EntryPaths&& p, ChangeArea area, ChangeKind kind) {
  FileChange c;
  c.path = std::move(p.path);
  c.area = area;
  c.kind = kind;
  if (kind == ChangeKind::Renamed) c.old_path = std::move(p.renamed_from);
  return c;
}
FileChange change(const EntryPaths& p, ChangeArea area, ChangeKind kind) { return change(EntryPaths(p), area, kind); }

// A type change (file to symbolic link, file to submodule) is a modification
// of the path: git lists it, and a commit records it.
void classify(unsigned s, EntryPaths&& c, RepoSnapshot& snap) {
  if (s & GIT_STATUS_CONFLICTED) {
    // One row for the path: the index and working-tree sides are the conflict.
    snap.staged.push_back(change(std::move(c), ChangeArea::Unstaged, ChangeKind::Conflicted));
    return;
  }
  // A rename with edits carries INDEX_MODIFIED too; the rename is what it is.
  if (s & GIT_STATUS_INDEX_RENAMED)
    snap.staged.push_back(change(c, ChangeArea::Staged, ChangeKind::Renamed));
  else if (s & GIT_STATUS_INDEX_NEW)
    snap.staged.push_back(change(c, ChangeArea::Staged, ChangeKind::Added));
  else if (s & (GIT_STATUS_INDEX_MODIFIED | GIT_STATUS_INDEX_TYPECHANGE))
    snap.staged.push_back(change(c, ChangeArea::Staged, ChangeKind::Modified));
  else if (s & GIT_STATUS_INDEX_DELETED)
    snap.staged.push_back(change(c, ChangeArea::Staged, ChangeKind::Deleted));

  if (s & GIT_STATUS_WT_NEW)
    snap.untracked.push_back(change(std::move(c), ChangeArea::Untracked, ChangeKind::Untracked));
  else if (s & (GIT_STATUS_WT_MODIFIED | GIT_STATUS_WT_TYPECHANGE))
    snap.unstaged.push_back(change(std::move(c), ChangeArea::Unstaged, ChangeKind::Modified));
  else if (s & GIT_STATUS_WT_DELETED)
    snap.unstaged.push_back(change(std::move(c), ChangeArea::Unstaged, ChangeKind::Deleted));
}

// The entry's flags as git would list it: libgit2 lists a skip-worktree
// entry's missing file as deleted, where git does not look at the file.
unsigned status_as_git_lists(const git_status_entry& entry, git_index* index) {
  unsigned s = entry.status;
  if ((s & GIT_STATUS_WT_DELETED) && entry.index_to_workdir->old_file.path &&
      skips_worktree(index, entry.index_to_workdir->old_file.path))
    s &= ~GIT_STATUS_WT_DELETED;
  return s;
}

// The working tree's side of an entry, under its name in the index-to-workdir
// diff (taken as libgit2 gives it: it goes back to libgit2 as a path limit).
// Every entry is at least one delta of that diff, so a group with more
// entries than the bound has more deltas too.
void note_worktree_side(const git_status_entry& entry, WorktreePaths& worktree) {
  const git_diff_delta* side = entry.index_to_workdir;
  const char* path = side->old_file.path ? side->old_file.path : side->new_file.path;
  if (path == nullptr) return;
  const bool untracked = side->status == GIT_DELTA_UNTRACKED;
  std::vector<std::string>& group = untracked ? worktree.untracked : worktree.others;
  bool& over = untracked ? worktree.untracked_over : worktree.others_over;
  if (over) return;
  if (group.size() == kMostDiffsReadAtLoad)
    over = true;
  else
    group.emplace_back(path);
}

// The untracked rows found by the walk, in its (byte) order, which is the
// status list's.
void add_untracked(std::vector<std::string>&& paths, RepoSnapshot& snap, WorktreePaths* worktree) {
  if (worktree != nullptr) {
    if (paths.size() > kMostDiffsReadAtLoad)
      worktree->untracked_over = true;
    else
      worktree->untracked = paths;
  }
  snap.untracked.reserve(snap.untracked.size() + paths.size());
  for (auto& p : paths)
    snap.untracked.push_back(change(EntryPaths{std::move(p), {}}, ChangeArea::Untracked, ChangeKind::Untracked));
}

// False when status.showUntrackedFiles is "no": git status lists no
// untracked files there, and neither does a load.
bool lists_untracked(git_repository* repo) {
  git_config* raw = nullptr;
  if (git_repository_config_snapshot(&raw, repo) != 0) return true;
  ConfigPtr config(raw);
  return config_text(config.get(), "status.showUntrackedFiles") != "no";
}

}  // namespace

void read_identity(git_repository* repo, RepoSnapshot& snap) {
  git_config* raw = nullptr;
  if (git_repository_config(&raw, repo) != 0) return;
  ConfigPtr config(raw);
  // A snapshot of the configuration: string reads of a live one are refused.
  git_config* snap_raw = nullptr;
  if (git_config_snapshot(&snap_raw, config.get()) != 0) return;
  ConfigPtr frozen(snap_raw);
  snap.user_name = config_text(frozen.get(), "user.name");
  snap.user_email = config_text(frozen.get(), "user.email");
}

void read_head(git_repository* repo, RepoSnapshot& snap) {
  git_reference* raw = nullptr;
  if (git_repository_head(&raw, repo) != 0) {
    // Before the first commit HEAD names the branch that commit will start,
    // as `git status` says ("On branch main").
    snap.head_label = "(no commits yet)";
    if (git_reference_lookup(&raw, repo, "HEAD") == 0) {
      RefPtr head(raw);
      const char* target = git_reference_symbolic_target(head.get());
      const std::string_view prefix = "refs/heads/";
      if (target != nullptr && std::string_view(target).starts_with(prefix) && target[prefix.size()] != '\0')
        snap.head_label = lossy_utf8(std::string_view(target).substr(prefix.size()));
    }
    git_error_clear();
    return;
  }
  RefPtr head(raw);
  if (git_reference_is_branch(head.get())) {
    const char* shorthand = git_reference_shorthand(head.get());
    snap.head_label = shorthand ? lossy_utf8(shorthand) : "HEAD";
    return;
  }
  const git_oid* target = git_reference_target(head.get());
  snap.head_label = "detached @ " + (target ? oid_short(target) : std::string("HEAD"));
}

bool read_status(git_repository* repo, RepoSnapshot& snap, std::span<const std::string> only, WorktreePaths* worktree,
                 LoadProgress* progress) {
  // The untracked files are found here, before the status list, which then
  // compares only what the index tracks (libgit2's way to the untracked
  // files stats each one twice). Where that cannot be done, the status list
  // finds them too. Where the user told git not to list them (a repository
  // over a home folder, say), nothing is walked for them.
  std::optional<std::vector<std::string>> untracked;
  if (!lists_untracked(repo)) {
    untracked.emplace();
  } else {
    const LoadProgress::Step step(progress, LoadStep::UntrackedWalk);
    // git lists what it can and warns of a folder it could not open: the
    // lists are read, and the warning is the load's.
    untracked = only.empty() ? list_untracked(repo, &snap.load_error) : untracked_among(repo, only);
  }
  // The index as git reads it (skip_worktree.h), read here so that the
  // status list compares against this very copy rather than reading it again.
  git_index* index_raw = nullptr;
  if (git_repository_index(&index_raw, repo) != 0) return false;
  IndexPtr index(index_raw);
  if (git_index_read(index.get(), /*force=*/0) != 0) return false;
  clear_skip_worktree_of_present_files(repo, index.get());

  git_status_options opts;
  git_status_options_init(&opts, GIT_STATUS_OPTIONS_VERSION);
  opts.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
  // Renames are found between HEAD and the index only, as `git status` does: a
  // plain `mv` in the working tree is a deletion and an untracked file until
  // both sides are staged, and pairing them here would hide the new name.
  opts.flags = GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX | GIT_STATUS_OPT_NO_REFRESH;
  if (!untracked) opts.flags |= GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS;
  std::vector<char*> paths;
  for (const auto& p : only) paths.push_back(const_cast<char*>(p.c_str()));
  if (!paths.empty()) {
    opts.flags |= GIT_STATUS_OPT_DISABLE_PATHSPEC_MATCH;
    opts.pathspec = {paths.data(), paths.size()};
  }
  git_status_list* raw = nullptr;
  {
    // Where the walk above could not stand in, this lists the untracked files too.
    const LoadProgress::Step step(progress, untracked ? LoadStep::Status : LoadStep::UntrackedWalk);
    if (int rc = git_status_list_new(&raw, repo, &opts); rc != 0) {
      // libgit2's reason: a required filter driver that failed on a file
      // says which file, and in its own words.
      snap.load_error = "the working tree's status could not be read: " + git_error_text(rc);
      return false;
    }
  }
  StatusListPtr list(raw);
  const size_t count = git_status_list_entrycount(list.get());
  for (size_t i = 0; i < count; ++i) {
    const git_status_entry* entry = git_status_byindex(list.get(), i);
    if (entry == nullptr) continue;
    EntryPaths paths = entry_paths(entry);
    if (paths.path.empty()) continue;
    const unsigned s = status_as_git_lists(*entry, index.get());
    classify(s, std::move(paths), snap);
    // A working-tree side git does not list has no diff to read either.
    if (worktree != nullptr && entry->index_to_workdir != nullptr && s == entry->status)
      note_worktree_side(*entry, *worktree);
  }
  if (untracked) add_untracked(std::move(*untracked), snap, worktree);
  if (worktree != nullptr) {
    // A group past the bound is read when shown: its names are not kept.
    if (worktree->untracked_over) worktree->untracked = {};
    if (worktree->others_over) worktree->others = {};
  }
  return true;
}

namespace {

// One side of the change list as parsed file diffs, against the index as it is now.
template <class MakeDiff>
ParsedDiffs read_diffs(git_repository* repo, MakeDiff make_diff, GroupsLeft left = {}) {
  git_index* raw = nullptr;
  if (git_repository_index(&raw, repo) != 0) return {};
  IndexPtr index(raw);
  DiffPtr diff = make_diff(repo, index.get());
  return diff ? parse_file_diffs(repo, diff.get(), left) : ParsedDiffs{};
}

}  // namespace

ParsedDiffs read_unstaged_diffs(git_repository* repo, std::span<const std::string> only, GroupsLeft left) {
  return read_diffs(
      repo, [only](git_repository* r, git_index* index) { return diff_unstaged(r, index, only); }, left);
}

ParsedDiffs read_worktree_diffs(git_repository* repo, const WorktreePaths& worktree) {
  const GroupsLeft left{worktree.untracked_over, worktree.others_over};
  std::vector<std::string> only;
  only.reserve(worktree.untracked.size() + worktree.others.size());
  only.insert(only.end(), worktree.others.begin(), worktree.others.end());
  only.insert(only.end(), worktree.untracked.begin(), worktree.untracked.end());
  // No path limit would be the whole tree: with nothing to read, nothing is.
  if (only.empty()) return ParsedDiffs{{}, left.untracked, left.others, {}};
  return read_unstaged_diffs(repo, only, left);
}

ParsedDiffs read_staged_diffs(git_repository* repo, std::span<const std::string> only) {
  return read_diffs(repo, [only](git_repository* r, git_index* index) { return diff_staged(r, index, only); });
}

}  // namespace selvane::load
