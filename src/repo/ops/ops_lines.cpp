// Some lines of one hunk: staged into the index, unstaged from it, or thrown
// away from the working tree. The new content is built here byte for byte
// (line_patch.h) from the hunk libgit2 prints, and written as a blob into the
// index or as the file itself, so CRLF endings and a missing last line
// ending come out exactly as the lines were shown.
#include "repo/diff/delta_patch.h"
#include "repo/diff/diff_collect.h"
#include "repo/diff/diff_digest.h"
#include "repo/diff/line_patch.h"
#include "repo/diff/shown_check.h"
#include "repo/git/filter_driver.h"
#include "repo/git/racy_index.h"
#include "repo/git/repository.h"
#include "repo/git/worktree_file.h"
#include "repo/ops/discard_store.h"
#include "repo/ops/local_ops.h"
#include "repo/text.h"

namespace selvane {
namespace {

char origin_of(char git_origin) {
  switch (git_origin) {
    case GIT_DIFF_LINE_ADDITION: return '+';
    case GIT_DIFF_LINE_DELETION: return '-';
    case GIT_DIFF_LINE_CONTEXT: return ' ';
    default: return '\\';  // the three end-of-file remarks
  }
}

// The diff of `path` as the view shows it, and its hunk `hunk` with every
// line's bytes as libgit2 printed them: both from one patch, so that the
// lines checked against the screen are the lines applied.
struct FreshHunk {
  FileDiff shown;
  PatchHunk hunk;
};

Result<FreshHunk> read_fresh_hunk(git_repository* repo, git_diff* diff, const std::string& path, size_t hunk) {
  const std::string not_found = "hunk " + std::to_string(hunk) + " not found for " + path;
  for (size_t i = 0; i < git_diff_num_deltas(diff); ++i) {
    const git_diff_delta* delta = git_diff_get_delta(diff, i);
    const char* p = delta->new_file.path ? delta->new_file.path : delta->old_file.path;
    if (p == nullptr || path != p) continue;
    if (std::string damaged = damaged_side(repo, delta); !damaged.empty())
      return fail("the diff of " + path + " cannot be read: " + damaged);
    DeltaPatch patch;
    if (auto ok = git_check(delta_patch(patch, repo, diff, i), "diff of " + path); !ok)
      return std::unexpected(ok.error());
    if (patch.get() == nullptr) return fail(not_found);
    GitBuf text;
    if (auto ok = git_check(git_patch_to_buf(&text.buf, patch.get()), "diff of " + path); !ok)
      return std::unexpected(ok.error());
    // As the snapshot has it: bytes that are not UTF-8 are shown replaced.
    FreshHunk out{parse_file_diff(path, lossy_utf8(std::string_view(text.buf.ptr, text.buf.size))), {}};
    if (hunk >= git_patch_num_hunks(patch.get())) return fail(not_found);
    const git_diff_hunk* header = nullptr;
    size_t count = 0;
    if (auto ok = git_check(git_patch_get_hunk(&header, &count, patch.get(), hunk)); !ok)
      return std::unexpected(ok.error());
    out.hunk = {static_cast<uint32_t>(header->old_start),
                static_cast<uint32_t>(header->old_lines),
                static_cast<uint32_t>(header->new_start),
                static_cast<uint32_t>(header->new_lines),
                {}};
    for (size_t k = 0; k < count; ++k) {
      const git_diff_line* line = nullptr;
      if (auto ok = git_check(git_patch_get_line_in_hunk(&line, patch.get(), hunk, k)); !ok)
        return std::unexpected(ok.error());
      out.hunk.lines.push_back({origin_of(line->origin), std::string(line->content, line->content_len)});
    }
    return out;
  }
  return fail(not_found);
}

// The shown hunk's lines must be the ones read here, one for one, or the
// positions the user chose would land on other lines.
bool lines_match(const FileDiff& shown, size_t hunk, const PatchHunk& read) {
  if (hunk >= shown.hunks.size()) return false;
  const DiffHunk& h = shown.hunks[hunk];
  if (h.end_line - h.first_line - 1 != read.lines.size()) return false;
  for (size_t k = 0; k < read.lines.size(); ++k) {
    const DiffLineKind kind = shown.lines[h.first_line + 1 + k].kind;
    const char origin = read.lines[k].origin;
    const bool same = origin == '+'   ? kind == DiffLineKind::Added
                      : origin == '-' ? kind == DiffLineKind::Removed
                                      : kind == DiffLineKind::Context;
    if (!same) return false;
  }
  return true;
}

Result<std::string> blob_bytes(git_repository* repo, const git_oid& id) {
  git_blob* raw = nullptr;
  if (auto ok = git_check(git_blob_lookup(&raw, repo, &id)); !ok) return std::unexpected(ok.error());
  BlobPtr blob(raw);
  return std::string(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                     static_cast<size_t>(git_blob_rawsize(blob.get())));
}

// Puts `bytes` into the index as `path`'s staged content. The entry keeps its
// mode but loses its file times and size, as `git apply --cached` leaves it:
// were they kept, git would take the file as matching the new content and
// hide the lines still unstaged.
Status write_index_content(git_repository* repo, git_index* index, const git_index_entry* old, uint32_t mode,
                           const std::string& path, const std::string& bytes) {
  git_oid id{};
  if (auto ok = git_check(git_blob_create_from_buffer(&id, repo, bytes.data(), bytes.size())); !ok) return ok;
  git_index_entry entry{};
  if (old != nullptr) entry = *old;
  entry.ctime = {0, 0};
  entry.mtime = {0, 0};
  entry.dev = entry.ino = entry.uid = entry.gid = 0;
  entry.mode = mode;
  entry.file_size = static_cast<uint32_t>(bytes.size());
  entry.id = id;
  entry.path = path.c_str();
  entry.flags_extended &= static_cast<uint16_t>(~GIT_INDEX_ENTRY_INTENT_TO_ADD);
  if (auto ok = git_check(git_index_add(index, &entry)); !ok) return ok;
  return git_check(git_index_write(index));
}

const char* verb_of(LineAction action) {
  switch (action) {
    case LineAction::Stage: return "stage";
    case LineAction::Unstage: return "unstage";
    case LineAction::Discard: return "discard";
  }
  return "";
}

}  // namespace

Status apply_lines(const std::string& root, const std::string& path, size_t hunk, const std::vector<size_t>& lines,
                   LineAction action, std::optional<uint64_t> shown) {
  if (lines.empty()) return fail("no lines chosen in hunk " + std::to_string(hunk) + " of " + path);
  const FilterSession filter_session;
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  git_repository* r = repo->get();
  const std::string failure = std::string("git ") + verb_of(action) + " lines " + line_list_text(lines) + " of hunk " +
                              std::to_string(hunk) + " of " + path;
  if (auto ok = refuse_if_unmerged(r, path); !ok) return ok;
  if (action != LineAction::Unstage)
    if (auto ok = refuse_beyond_link(r, path); !ok) return ok;
  git_index* index_raw = nullptr;
  if (auto ok = git_check(git_repository_index(&index_raw, r)); !ok) return ok;
  IndexPtr index(index_raw);

  // Read as the snapshot reads it, so that the digest compares like for like.
  const bool staged_side = action == LineAction::Unstage;
  DiffPtr diff = staged_side ? diff_staged(r, index.get()) : diff_unstaged(r, index.get(), {&path, 1});
  if (!diff) return fail(failure + ": the diff cannot be read");
  auto fresh = read_fresh_hunk(r, diff.get(), path, hunk);
  if (!fresh) return std::unexpected(fresh.error());
  if (shown && hunk_digest(fresh->shown, hunk) != *shown) return fail(changed_since_shown(path), ErrorKind::Stale);
  if (!lines_match(fresh->shown, hunk, fresh->hunk))
    return fail("the lines of hunk " + std::to_string(hunk) + " of " + path + " cannot be matched; nothing was done");
  auto partial =
      partial_hunk(fresh->hunk, lines, action == LineAction::Stage ? PatchDirection::Forward : PatchDirection::Reverse);
  if (!partial) return fail(failure + ": " + partial.error().outermost());

  if (action == LineAction::Discard) {
    // The file's bytes are what the diff compared only when no filter
    // (line endings, ident, a driver) stands between the two.
    git_filter_list* filters = nullptr;
    if (auto ok =
            git_check(git_filter_list_load(&filters, r, nullptr, path.c_str(), GIT_FILTER_TO_ODB, GIT_FILTER_DEFAULT));
        !ok)
      return ok;
    if (filters != nullptr) {
      git_filter_list_free(filters);
      return fail(failure +
                  ": the file is converted on its way into git (by a filter driver, line endings or ident: "
                  "see its attributes and core.autocrlf); discard the hunk or the file instead");
    }
    const std::string workdir = git_repository_workdir(r) ? git_repository_workdir(r) : "";
    auto now = read_worktree_file(workdir, path);
    if (!now) return std::unexpected(std::move(now.error()).wrap(failure));
    if (!*now) return fail(failure + ": the file is gone");
    auto bytes = apply_hunk_to((*now)->bytes, *partial);
    if (!bytes) return fail(changed_since_shown(path), ErrorKind::Stale);
    const WorktreeFile after{(*now)->mode, std::move(*bytes)};
    const size_t count = lines.size();
    const std::string title = "Discard " + std::to_string(count) + (count == 1 ? " line" : " lines") + " of hunk " +
                              std::to_string(hunk + 1) + " of " + path;
    return save_then_discard(r, title, {path}, [&]() -> Status {
      if (auto ok = write_worktree_file(workdir, path, after); !ok)
        return std::unexpected(std::move(ok.error()).wrap(failure));
      return {};
    });
  }

  // Staging starts from what the index holds (nothing, for a file git does
  // not track yet); unstaging from the same place, the patch reversed.
  const git_index_entry* entry = git_index_get_bypath(index.get(), path.c_str(), 0);
  std::string base;
  uint32_t mode = entry ? entry->mode : 0;
  if (entry != nullptr) {
    auto bytes = blob_bytes(r, entry->id);
    if (!bytes) return std::unexpected(std::move(bytes.error()).wrap(failure));
    base = std::move(*bytes);
  } else if (action == LineAction::Stage) {
    auto now = read_worktree_file(git_repository_workdir(r) ? git_repository_workdir(r) : "", path);
    if (!now || !*now) return fail(failure + ": the file cannot be read");
    mode = (*now)->mode;
  } else {
    return fail(failure + ": the file is not in the index");
  }
  auto bytes = apply_hunk_to(base, *partial);
  if (!bytes) return fail(changed_since_shown(path), ErrorKind::Stale);
  Status written = write_index_content(r, index.get(), entry, mode, path, *bytes);
  if (!written) return std::unexpected(std::move(written.error()).wrap(failure));
  return after_index_write(r, std::move(written));
}

}  // namespace selvane
