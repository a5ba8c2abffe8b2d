// Undoing a discard: the saved files go back, but only over files that are
// still exactly what the discard left behind.
#include <optional>

#include "repo/discard_store.h"
#include "repo/discard_tree.h"
#include "repo/racy_index.h"
#include "repo/repository.h"

namespace selvane {
namespace {

// A given id is parsed as hex and taken as is. An empty id walks first parents from the commit
// kDiscardRef names and returns the first one without a note under kRestoredNotesRef.
Result<git_oid> record_to_restore(git_repository* repo, const std::string& id) {
  git_oid oid{};
  if (!id.empty()) {
    if (git_oid_fromstr(&oid, id.c_str()) != 0) return fail("no discard " + id);
    return oid;
  }
  // The newest one not undone yet.
  git_oid at{};
  if (git_reference_name_to_id(&at, repo, kDiscardRef) != 0) return fail("nothing has been discarded");
  for (;;) {
    git_note* note = nullptr;
    // Any failure to read a note counts as not undone; a note found is freed and the walk moves to
    // the first parent.
    if (git_note_read(&note, repo, kRestoredNotesRef, &at) != 0) return at;
    git_note_free(note);
    git_commit* raw = nullptr;
    if (git_commit_lookup(&raw, repo, &at) != 0) return fail("nothing has been discarded");
    CommitPtr commit(raw);
    // The oldest discard also carries a note, so the whole chain is undone.
    if (git_commit_parentcount(commit.get()) == 0) return fail("every discard has been undone already");
    at = *git_commit_parent_id(commit.get(), 0);
  }
}

// Paths separated by ", ", in the map's own order: "a" and "b" give "a, b".
std::string joined(const FileSide& files) {
  std::string text;
  for (const auto& [path, file] : files) text += (text.empty() ? "" : ", ") + path;
  return text;
}

}  // namespace

// Refuses a discard that already has a restored note or whose message does not end with the done
// trailer. It then checks every path of either side against the after side before writing the
// before side, and marks the commit with a note last.
Status restore_discard(const std::string& root, const std::string& id) {
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  git_repository* r = repo->get();
  auto which = record_to_restore(r, id);
  if (!which) return std::unexpected(which.error());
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
  if (!message.ends_with("Selvane-Discard: done\n"))
    return fail("\"" + title + "\" did not finish, so what it left is unknown; nothing was restored");
  git_tree* tree_raw = nullptr;
  if (auto ok = git_check(git_commit_tree(&tree_raw, commit.get())); !ok) return ok;
  TreePtr tree(tree_raw);
  auto before = read_tree_side(r, tree.get(), "before");
  if (!before) return std::unexpected(before.error());
  auto after = read_tree_side(r, tree.get(), "after");
  if (!after) return std::unexpected(after.error());

  // Every file is checked before any is written: all come back or none.
  const std::string workdir = git_repository_workdir(r) ? git_repository_workdir(r) : "";
  FileSide all = *before;
  // Only the union of paths matters here; insert keeps the before entry where both sides have a
  // path.
  all.insert(after->begin(), after->end());
  for (const auto& [path, unused] : all) {
    auto now = read_worktree_file(workdir + path);
    if (!now) return std::unexpected(std::move(now.error()).wrap("cannot undo \"" + title + "\""));
    const auto left = after->find(path);
    const std::optional<WorktreeFile> expected =
        left == after->end() ? std::nullopt : std::optional<WorktreeFile>(left->second);
    // A path the after side lacks must still be absent, since expected is nullopt for it.
    if (*now != expected)
      return fail(path + " changed since it was discarded; nothing was restored (undo would overwrite it)");
  }
  // Paths only the after side holds are written with nullopt, as they had no saved before content.
  for (const auto& [path, unused] : all) {
    const auto saved = before->find(path);
    const std::optional<WorktreeFile> file =
        saved == before->end() ? std::nullopt : std::optional<WorktreeFile>(saved->second);
    if (auto ok = write_worktree_file(workdir + path, file); !ok)
      return std::unexpected(std::move(ok.error()).wrap("restore " + joined(all)));
  }
  SignaturePtr sig = record_signature(r);
  git_oid note_id{};
  // The note is what makes record_to_restore skip this discard next time; when it cannot be
  // written the files are already back, and the message says so.
  if (!sig || git_note_create(&note_id, r, kRestoredNotesRef, sig.get(), sig.get(), &*which, "Restored\n", 1) != 0)
    return fail("restored " + joined(all) + ", but could not mark \"" + title + "\" as undone");
  return keep_racy_changes_visible(r);
}

}  // namespace selvane
