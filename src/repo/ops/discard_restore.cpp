// Undoing a discard: the saved files go back, but only over files that are
// still exactly what the discard left behind, and only where the record's
// paths are ones a discard could have written.
#include <optional>

#include "repo/ops/discard_store.h"
#include "repo/ops/discard_tree.h"
#include "repo/git/racy_index.h"
#include "repo/git/repository.h"
#include "repo/git/worktree_dir.h"

namespace selvane {
namespace {

// How far back "the newest one not undone" is looked for.
constexpr int kUndoLookback = 1000;

// With an id, only the hex is checked here; the caller checks that it names a bounded commit.
// Without an id, it walks first parents from the tip of the discard reference to the first record
// that has no restored note.
Result<git_oid> record_to_restore(git_repository* repo, const std::string& id) {
  git_oid oid{};
  if (!id.empty()) {
    if (git_oid_fromstr(&oid, id.c_str()) != 0) return fail("no discard " + id);
    return oid;
  }
  git_oid at{};
  if (git_reference_name_to_id(&at, repo, kDiscardRef) != 0) return fail("nothing has been discarded");
  for (int step = 0; step < kUndoLookback; ++step) {
    git_note* note = nullptr;
    // Any failure to read a note, not only its absence, counts as not undone, and that record is
    // the one chosen.
    if (git_note_read(&note, repo, kRestoredNotesRef, &at) != 0) return at;
    git_note_free(note);
    git_commit* raw = nullptr;
    if (git_commit_lookup(&raw, repo, &at) != 0) return fail("nothing has been discarded");
    CommitPtr commit(raw);
    // Reaching the first discard with every record noted means nothing is left to undo.
    if (git_commit_parentcount(commit.get()) == 0) return fail("every discard has been undone already");
    at = *git_commit_parent_id(commit.get(), 0);
  }
  // The walk stops after kUndoLookback records, such as 1000 undone ones in a row, rather than
  // walking the whole chain.
  return fail("the last " + std::to_string(kUndoLookback) + " discards have been undone already");
}

// The paths come out in the map's sorted order, joined by ", ", for error messages that name
// everything involved.
std::string joined(const FileSide& files) {
  std::string text;
  for (const auto& [path, file] : files) text += (text.empty() ? "" : ", ") + path;
  return text;
}

Result<std::optional<WorktreeFile>> saved_content(git_repository* repo, const FileSide& side, const std::string& path) {
  const auto saved = side.find(path);
  // A path missing from the before/ side was not there before the discard, so nullopt is what goes
  // to write_worktree_file for it.
  if (saved == side.end()) return std::nullopt;
  git_blob* raw = nullptr;
  if (auto ok = git_check(git_blob_lookup(&raw, repo, &saved->second.id), "read the saved " + path); !ok)
    return std::unexpected(ok.error());
  const GitPtr<git_blob, git_blob_free> blob(raw);
  const auto* data = static_cast<const char*>(git_blob_rawcontent(blob.get()));
  // The copy uses the blob's raw size, not a terminating NUL, so binary content with zero bytes
  // survives whole.
  return WorktreeFile{saved->second.mode, std::string(data, static_cast<size_t>(git_blob_rawsize(blob.get())))};
}

// Every path is what the discard left and can be written without going
// through a link, or nothing is written at all.
Status check_restorable(git_repository* repo, const std::string& workdir, const FileSide& all, const FileSide& after,
                        const std::string& title) {
  for (const auto& [path, unused] : all) {
    // MakeFolders::No makes the check itself create nothing, so a refusal leaves the working tree
    // untouched.
    auto parent = open_parent_folder(workdir, path, MakeFolders::No);
    if (!parent) return std::unexpected(std::move(parent.error()).wrap("cannot undo \"" + title + "\""));
    // A symbolic link or a file on the way to a path would make the write land outside the place
    // the record names, so the whole undo is refused.
    if (parent->stop == ParentFolder::Stop::Link || parent->stop == ParentFolder::Stop::NotFolder)
      return fail("cannot undo \"" + title + "\": " + parent->stopped_at +
                  (parent->stop == ParentFolder::Stop::Link ? " is a symbolic link" : " is not a folder") +
                  "; nothing was restored");
    // The file's current content is hashed the same way the discard saved it, so it can be
    // compared by mode and blob id.
    auto now = save_worktree_file(repo, workdir, path);
    if (!now) return std::unexpected(std::move(now.error()).wrap("cannot undo \"" + title + "\""));
    const auto left = after.find(path);
    const std::optional<SavedFile> expected =
        left == after.end() ? std::nullopt : std::optional<SavedFile>(left->second);
    // A file the discard removed must still be absent (nullopt on both sides), and a file it
    // rewrote must have the same mode and id as in after/.
    if (*now != expected)
      return fail(path + " changed since it was discarded; nothing was restored (undo would overwrite it)");
  }
  return {};
}

}  // namespace

Status restore_discard(const std::string& root, const std::string& id) {
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  git_repository* r = repo->get();
  // A repository without a working tree is refused before any record is read.
  if (git_repository_workdir(r) == nullptr) return fail("a bare repository has no working tree");
  const std::string workdir = git_repository_workdir(r);
  auto which = record_to_restore(r, id);
  if (!which) return std::unexpected(which.error());
  // A record may come from anywhere, so the commit's header is checked for type and size before
  // the whole commit is loaded.
  if (auto ok = check_object_size(r, &*which, GIT_OBJECT_COMMIT, kRecordCommitBytes); !ok)
    return std::unexpected(std::move(ok.error()).wrap("no discard " + oid_hex(&*which)));
  git_commit* raw = nullptr;
  if (auto ok = git_check(git_commit_lookup(&raw, r, &*which), "no discard " + oid_hex(&*which)); !ok) return ok;
  CommitPtr commit(raw);
  const std::string title = git_commit_summary(commit.get()) ? git_commit_summary(commit.get()) : "the discard";
  git_note* note = nullptr;
  if (git_note_read(&note, r, kRestoredNotesRef, &*which) == 0) {
    git_note_free(note);
    return fail("\"" + title + "\" was undone already; nothing was restored");
  }
  const std::string_view message = git_commit_message(commit.get()) ? git_commit_message(commit.get()) : "";
  // Only the second record, whose message ends with the done trailer, holds after/. A record still
  // at "saving" has nothing to compare the working tree with.
  if (!message.ends_with("Selvane-Discard: done\n"))
    return fail("\"" + title + "\" did not finish, so what it left is unknown; nothing was restored");
  git_tree* tree_raw = nullptr;
  if (auto ok = git_check(git_commit_tree(&tree_raw, commit.get())); !ok) return ok;
  TreePtr tree(tree_raw);
  const std::string refused = "cannot undo \"" + title + "\"; nothing was restored";
  auto before = read_tree_side(r, tree.get(), "before");
  if (!before) return std::unexpected(std::move(before.error()).wrap(refused));
  auto after = read_tree_side(r, tree.get(), "after");
  if (!after) return std::unexpected(std::move(after.error()).wrap(refused));

  // The union of both sides covers files the discard removed, changed or created; for a path on
  // both sides the before/ entry is kept, but only keys are used.
  FileSide all = *before;
  all.insert(after->begin(), after->end());
  // Every path is checked before any is written, so a changed file refuses the undo with nothing
  // restored.
  if (auto ok = check_restorable(r, workdir, all, *after, title); !ok) return ok;
  // A write that fails partway leaves the paths before it already restored; the error then names
  // every path of the record.
  for (const auto& [path, unused] : all) {
    auto file = saved_content(r, *before, path);
    if (!file) return std::unexpected(std::move(file.error()).wrap("restore " + joined(all)));
    if (auto ok = write_worktree_file(workdir, path, *file); !ok)
      return std::unexpected(std::move(ok.error()).wrap("restore " + joined(all)));
  }
  SignaturePtr sig = record_signature(r);
  git_oid note_id{};
  // The note goes on after the files are back, with force set. If it cannot be made, the files
  // stay restored and the message says the record is not marked.
  if (!sig || git_note_create(&note_id, r, kRestoredNotesRef, sig.get(), sig.get(), &*which, "Restored\n", 1) != 0)
    return fail("restored " + joined(all) + ", but could not mark \"" + title + "\" as undone");
  return keep_racy_changes_visible(r);
}

}  // namespace selvane
