#include "repo/diff/diff_collect.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "repo/diff/delta_patch.h"
#include "repo/diff/diff_bounds.h"
#include "repo/git/loose_object_check.h"
#include "repo/git/repository.h"
#include "repo/git/skip_worktree.h"
#include "repo/text.h"

namespace selvane {
namespace {

// The path's bytes as git stores them, like the change lists' (only the
// patch text is made valid UTF-8, for showing).
std::string delta_key(const git_diff_delta* delta) {
  const char* path = delta->new_file.path ? delta->new_file.path : delta->old_file.path;
  return path ? std::string(path) : std::string();
}

// Patch text of every file, keyed by path, in first-seen order.
struct PatchTexts {
  std::unordered_map<std::string, std::string> by_path;
  std::vector<std::string> order;
  // Pieces arrive file by file: remember the last file's text to skip the hash.
  const git_diff_delta* last_delta = nullptr;
  std::string* last_text = nullptr;
};

int print_piece(const git_diff_delta* delta, const git_diff_hunk*, const git_diff_line* line, void* payload) {
  auto& texts = *static_cast<PatchTexts*>(payload);
  if (delta != texts.last_delta) {
    texts.last_delta = delta;
    texts.last_text = nullptr;
    std::string key = delta_key(delta);
    if (!key.empty()) {
      auto [it, inserted] = texts.by_path.try_emplace(key);
      if (inserted) texts.order.push_back(std::move(key));
      texts.last_text = &it->second;
    }
  }
  if (texts.last_text == nullptr) return 0;
  std::string& text = *texts.last_text;
  switch (line->origin) {
    case GIT_DIFF_LINE_ADDITION: text += '+'; break;
    case GIT_DIFF_LINE_DELETION: text += '-'; break;
    case GIT_DIFF_LINE_CONTEXT_EOFNL:
    case GIT_DIFF_LINE_ADD_EOFNL:
    case GIT_DIFF_LINE_DEL_EOFNL:
    case GIT_DIFF_LINE_BINARY:
    case GIT_DIFF_LINE_FILE_HDR:
    case GIT_DIFF_LINE_HUNK_HDR: break;
    default: text += ' '; break;
  }
  const std::string_view content(line->content, line->content_len);
  // Content that is not UTF-8 keeps its line (and line feed) with the bad bytes
  // replaced; dropping it would glue the next line onto this one.
  if (is_valid_utf8(content))
    text.append(content);
  else
    text += lossy_utf8(content);
  return 0;
}

// First entry per path of a change list, so that counting stays linear.
class ChangeIndex {
 public:
  ChangeIndex() = default;
  explicit ChangeIndex(std::vector<FileChange>& list) {
    by_path_.reserve(list.size());
    for (auto& change : list) by_path_.try_emplace(change.path, &change);
  }
  FileChange* find(const std::string& path) const {
    const auto it = by_path_.find(path);
    return it == by_path_.end() ? nullptr : it->second;
  }

 private:
  std::unordered_map<std::string_view, FileChange*> by_path_;
};

}  // namespace

TreePtr head_tree(git_repository* repo) {
  git_reference* head_raw = nullptr;
  if (git_repository_head(&head_raw, repo) != 0) return nullptr;
  RefPtr head(head_raw);
  git_object* tree = nullptr;
  if (git_reference_peel(&tree, head.get(), GIT_OBJECT_TREE) != 0) return nullptr;
  return TreePtr(reinterpret_cast<git_tree*>(tree));
}

DiffPtr diff_unstaged(git_repository* repo, git_index* index, std::span<const std::string> only, git_off_t largest) {
  git_diff_options opts = shown_diff_options(largest);
  // Without SHOW_UNTRACKED_CONTENT libgit2 prints nothing at all for an
  // untracked file, and the view would have no lines or counts to show for it.
  opts.flags |= GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS | GIT_DIFF_SHOW_UNTRACKED_CONTENT;
  PathLimit limit(only);
  limit.apply(opts);
  git_diff* diff = nullptr;
  if (git_diff_index_to_workdir(&diff, repo, index, &opts) != 0) return nullptr;
  return DiffPtr(diff);
}

DiffPtr diff_staged(git_repository* repo, git_index* index, std::span<const std::string> only, git_off_t largest) {
  git_diff_options opts = shown_diff_options(largest);
  PathLimit limit(only);
  limit.apply(opts);
  TreePtr tree = head_tree(repo);
  git_diff* raw = nullptr;
  if (git_diff_tree_to_index(&raw, repo, tree.get(), index, &opts) != 0) return nullptr;
  DiffPtr diff(raw);
  // The same rename search the status list runs, so that a staged rename has
  // one diff under its new name, with its edits, as the list shows it.
  git_diff_find_options find;
  git_diff_find_options_init(&find, GIT_DIFF_FIND_OPTIONS_VERSION);
  find.flags = GIT_DIFF_FIND_FOR_UNTRACKED;
  if (git_diff_find_similar(diff.get(), &find) != 0) return nullptr;
  return diff;
}

std::optional<std::string> staged_rename_source(git_repository* repo, git_index* index, const std::string& path) {
  DiffPtr diff = diff_staged(repo, index);
  if (!diff) return std::nullopt;
  for (size_t i = 0; i < git_diff_num_deltas(diff.get()); ++i) {
    const git_diff_delta* d = git_diff_get_delta(diff.get(), i);
    if (d->status == GIT_DELTA_RENAMED && d->new_file.path && path == d->new_file.path && d->old_file.path)
      return std::string(d->old_file.path);
  }
  return std::nullopt;
}

namespace {

// Prints delta `i` into `texts`, file by file as git_diff_print would, after
// checking that no loose object its patch reads is cut short (libgit2 1.5
// would never return from reading it). False when one is, or when the patch
// cannot be made (a required filter driver failed on the file: git diff
// stops there too), said in `problem`.
bool print_delta(git_repository* repo, git_diff* diff, size_t i, PatchTexts& texts, std::string& problem,
                 git_off_t largest) {
  if (std::string damaged = damaged_side(repo, git_diff_get_delta(diff, i), largest); !damaged.empty()) {
    if (problem.empty()) problem = std::move(damaged);
    return false;
  }
  DeltaPatch patch;
  if (int rc = delta_patch(patch, repo, diff, i); rc != 0) {
    if (problem.empty()) problem = git_error_text(rc);
    return false;
  }
  if (patch.get() == nullptr) return true;
  git_patch_print(patch.get(), print_piece, &texts);
  return true;
}

ParsedFileDiff parse_text(const std::string& path, const std::string& text,
                          const std::unordered_map<std::string, const git_diff_delta*>& status_of, git_off_t largest) {
  ParsedFileDiff out{parse_file_diff(path, text), 0, 0};
  if (auto it = status_of.find(path); it != status_of.end()) {
    const git_delta_t status = it->second->status;
    // libgit2 calls content past the bound binary without reading it.
    const uint64_t size = std::max(it->second->old_file.size, it->second->new_file.size);
    if (out.diff.is_binary && size > static_cast<uint64_t>(largest)) out.diff.unshown_size = size;
    if (status == GIT_DELTA_ADDED || status == GIT_DELTA_UNTRACKED) out.diff.is_new = true;
    if (status == GIT_DELTA_DELETED) out.diff.is_deleted = true;
    if (status == GIT_DELTA_RENAMED && it->second->old_file.path) out.diff.old_path = it->second->old_file.path;
  }
  for (const auto& line : out.diff.lines) {
    if (line.kind == DiffLineKind::Added) ++out.added;
    if (line.kind == DiffLineKind::Removed) ++out.removed;
  }
  return out;
}

// First delta per path decides is_new / is_deleted / old_path.
std::unordered_map<std::string, const git_diff_delta*> first_delta_per_path(git_diff* diff) {
  std::unordered_map<std::string, const git_diff_delta*> status_of;
  const size_t deltas = git_diff_num_deltas(diff);
  status_of.reserve(deltas);
  for (size_t i = 0; i < deltas; ++i) {
    const git_diff_delta* delta = git_diff_get_delta(diff, i);
    status_of.try_emplace(delta_key(delta), delta);
  }
  return status_of;
}

}  // namespace

std::string damaged_side(git_repository* repo, const git_diff_delta* delta, git_off_t largest) {
  for (const git_diff_file* side : {&delta->old_file, &delta->new_file}) {
    if (!(side->flags & GIT_DIFF_FLAG_VALID_ID) || git_oid_is_zero(&side->id) ||
        side->size > static_cast<git_object_size_t>(largest))
      continue;
    if (std::string damaged = damaged_loose_object(repo, side->id); !damaged.empty()) return damaged;
  }
  return {};
}

ParsedDiffs parse_file_diffs(git_repository* repo, git_diff* diff, GroupsLeft left) {
  ParsedDiffs out;
  const size_t deltas = git_diff_num_deltas(diff);
  const size_t untracked = git_diff_num_deltas_of_type(diff, GIT_DELTA_UNTRACKED);
  out.untracked_left = left.untracked || untracked > kMostDiffsReadAtLoad;
  out.others_left = left.others || deltas - untracked > kMostDiffsReadAtLoad;
  // Only the path table, with no text, is kept for a group left unread: the
  // names are the status list's business.
  std::unordered_map<std::string, const git_diff_delta*> status_of;
  if (!out.untracked_left || !out.others_left) status_of = first_delta_per_path(diff);

  PatchTexts texts;
  for (size_t i = 0; i < deltas; ++i) {
    const bool is_untracked = git_diff_get_delta(diff, i)->status == GIT_DELTA_UNTRACKED;
    if (is_untracked ? out.untracked_left : out.others_left) continue;
    if (!print_delta(repo, diff, i, texts, out.problem, kLargestShownFile)) {
      // A file whose patch cannot be read shows no diff rather than part of one.
      texts.by_path.erase(delta_key(git_diff_get_delta(diff, i)));
      texts.last_delta = nullptr;
    }
  }
  out.files.reserve(texts.order.size());
  for (const std::string& path : texts.order) {
    auto it = texts.by_path.find(path);
    if (it == texts.by_path.end()) continue;
    out.files.push_back(parse_text(path, it->second, status_of, kLargestShownFile));
    it->second = std::string();  // the text is no longer needed
  }
  return out;
}

std::optional<ParsedFileDiff> parse_one_file_diff(git_repository* repo, git_diff* diff, const std::string& path,
                                                  std::string& problem, git_off_t largest) {
  PatchTexts texts;
  const size_t deltas = git_diff_num_deltas(diff);
  for (size_t i = 0; i < deltas; ++i) {
    if (delta_key(git_diff_get_delta(diff, i)) != path) continue;
    if (!print_delta(repo, diff, i, texts, problem, largest)) return std::nullopt;
  }
  auto it = texts.by_path.find(path);
  if (it == texts.by_path.end()) return std::nullopt;
  return parse_text(path, it->second, first_delta_per_path(diff), largest);
}

namespace {

// The counts into `row` (when there is one), the diff under (path, side);
// true when it took the place of one.
bool put_file_diff(ParsedFileDiff& file, FileChange* row, RepoSnapshot& snapshot, bool staged) {
  if (row != nullptr) {
    row->added = file.added;
    row->removed = file.removed;
  }
  std::string key = file.diff.path;
  return !snapshot.diffs.insert_or_assign(DiffKey{std::move(key), staged}, std::move(file.diff)).second;
}

}  // namespace

void store_file_diffs(ParsedDiffs parsed, RepoSnapshot& snapshot, bool staged) {
  // Indexing 100,000 names read by name only, for no diff, is a tenth of a second.
  ChangeIndex primary, untracked;
  if (!parsed.files.empty()) {
    primary = ChangeIndex(staged ? snapshot.staged : snapshot.unstaged);
    if (!staged) untracked = ChangeIndex(snapshot.untracked);
  }
  for (ParsedFileDiff& file : parsed.files) {
    FileChange* row = primary.find(file.diff.path);
    if (row == nullptr && !staged) row = untracked.find(file.diff.path);
    put_file_diff(file, row, snapshot, staged);
  }
  auto& when_shown = snapshot.diffs_when_shown;
  if (staged) {
    when_shown[static_cast<size_t>(ChangeArea::Staged)] = parsed.untracked_left || parsed.others_left;
  } else {
    when_shown[static_cast<size_t>(ChangeArea::Unstaged)] = parsed.others_left;
    when_shown[static_cast<size_t>(ChangeArea::Untracked)] = parsed.untracked_left;
  }
  if (!parsed.problem.empty()) snapshot.load_error += (snapshot.load_error.empty() ? "" : "; ") + parsed.problem;
}

bool store_file_diff(ParsedFileDiff file, RepoSnapshot& snapshot, bool staged) {
  // The same rows as store_file_diffs, found without an index for one path.
  const auto in = [&](std::vector<FileChange>& list) -> FileChange* {
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const FileChange& c) { return c.path == file.diff.path; });
    return it == list.end() ? nullptr : &*it;
  };
  FileChange* row = in(staged ? snapshot.staged : snapshot.unstaged);
  if (row == nullptr && !staged) row = in(snapshot.untracked);
  return put_file_diff(file, row, snapshot, staged);
}

Result<std::optional<ParsedFileDiff>> read_file_diff(const std::string& root, const DiffKey& key, ChangeKind kind,
                                                     git_off_t largest) {
  const auto& [path, staged] = key;
  const std::string context = "reading the diff of " + path;
  auto repo = open_repository(root);
  if (!repo) return std::unexpected(std::move(repo.error()).wrap(context));
  git_index* raw = nullptr;
  if (int rc = git_repository_index(&raw, repo->get()); rc != 0)
    return std::unexpected(OpError::from_git(rc).wrap(context));
  IndexPtr index(raw);
  // The working-tree side as the load's status read it (skip_worktree.h).
  if (!staged) clear_skip_worktree_of_present_files(repo->get(), index.get());
  // A rename is paired only in the whole staged diff (see diff_staged); any
  // other file's patch is the same with or without the rest of the diff.
  const bool whole = staged && kind == ChangeKind::Renamed;
  const std::span<const std::string> just_this{&path, 1};
  DiffPtr diff =
      staged ? diff_staged(repo->get(), index.get(), whole ? std::span<const std::string>{} : just_this, largest)
             : diff_unstaged(repo->get(), index.get(), just_this, largest);
  if (!diff) return std::unexpected(OpError::from_git(-1).wrap(context));
  std::string problem;
  auto parsed = parse_one_file_diff(repo->get(), diff.get(), path, problem, largest);
  if (!problem.empty()) return fail(context + ": " + problem);
  return parsed;
}

}  // namespace selvane
