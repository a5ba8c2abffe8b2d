#include "repo/diff_collect.h"

#include <string_view>
#include <unordered_map>

#include "repo/diff_bounds.h"
#include "repo/text.h"

namespace selvane {
namespace {

std::string delta_key(const git_diff_delta* delta) {
  const char* path = delta->new_file.path ? delta->new_file.path : delta->old_file.path;
  return lossy_utf8(path);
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

DiffPtr diff_unstaged(git_repository* repo, git_index* index, const std::string* only) {
  git_diff_options opts;
  git_diff_options_init(&opts, GIT_DIFF_OPTIONS_VERSION);
  opts.context_lines = 3;
  opts.max_size = kLargestShownFile;
  // Without SHOW_UNTRACKED_CONTENT libgit2 prints nothing at all for an
  // untracked file, and the view would have no lines or counts to show for it.
  opts.flags = GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS | GIT_DIFF_SHOW_UNTRACKED_CONTENT;
  char* path = only ? const_cast<char*>(only->c_str()) : nullptr;
  if (only) {
    opts.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH;
    opts.pathspec = {&path, 1};
  }
  git_diff* diff = nullptr;
  if (git_diff_index_to_workdir(&diff, repo, index, &opts) != 0) return nullptr;
  return DiffPtr(diff);
}

DiffPtr diff_staged(git_repository* repo, git_index* index) {
  git_diff_options opts;
  git_diff_options_init(&opts, GIT_DIFF_OPTIONS_VERSION);
  opts.context_lines = 3;
  opts.max_size = kLargestShownFile;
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

std::vector<ParsedFileDiff> parse_file_diffs(git_diff* diff) {
  PatchTexts texts;
  git_diff_print(diff, GIT_DIFF_FORMAT_PATCH, print_piece, &texts);

  // First delta per path decides is_new / is_deleted / old_path.
  std::unordered_map<std::string, const git_diff_delta*> status_of;
  const size_t deltas = git_diff_num_deltas(diff);
  status_of.reserve(deltas);
  for (size_t i = 0; i < deltas; ++i) {
    const git_diff_delta* delta = git_diff_get_delta(diff, i);
    status_of.try_emplace(delta_key(delta), delta);
  }

  std::vector<ParsedFileDiff> parsed;
  parsed.reserve(texts.order.size());
  for (const std::string& path : texts.order) {
    ParsedFileDiff out{parse_file_diff(path, texts.by_path[path]), 0, 0};
    texts.by_path[path] = std::string();  // the text is no longer needed
    if (auto it = status_of.find(path); it != status_of.end()) {
      const git_delta_t status = it->second->status;
      if (status == GIT_DELTA_ADDED || status == GIT_DELTA_UNTRACKED) out.diff.is_new = true;
      if (status == GIT_DELTA_DELETED) out.diff.is_deleted = true;
      if (status == GIT_DELTA_RENAMED) out.diff.old_path = lossy_utf8(it->second->old_file.path);
    }
    for (const auto& line : out.diff.lines) {
      if (line.kind == DiffLineKind::Added) ++out.added;
      if (line.kind == DiffLineKind::Removed) ++out.removed;
    }
    parsed.push_back(std::move(out));
  }
  return parsed;
}

void store_file_diffs(std::vector<ParsedFileDiff> parsed, RepoSnapshot& snapshot, bool staged) {
  const ChangeIndex primary(staged ? snapshot.staged : snapshot.unstaged);
  const ChangeIndex untracked(snapshot.untracked);
  for (ParsedFileDiff& file : parsed) {
    const std::string& path = file.diff.path;
    FileChange* change = primary.find(path);
    if (change == nullptr && !staged) change = untracked.find(path);
    if (change != nullptr) {
      change->added = file.added;
      change->removed = file.removed;
    }
    std::string key = path;
    snapshot.diffs.insert_or_assign(DiffKey{std::move(key), staged}, std::move(file.diff));
  }
}

void collect_file_diffs(git_diff* diff, RepoSnapshot& snapshot, bool staged) {
  store_file_diffs(parse_file_diffs(diff), snapshot, staged);
}

}  // namespace selvane
