// Saving a discard before it runs, and reading the saved ones back.
#include "repo/ops/discard_store.h"

#include <algorithm>
#include <optional>

#include "repo/ops/discard_tree.h"
#include "repo/git/repository.h"

namespace selvane {
namespace {

// Readers test these trailers with ends_with, so each must stay the exact last line of a record's
// message.
constexpr std::string_view kSaving = "Selvane-Discard: saving\n";
constexpr std::string_view kDone = "Selvane-Discard: done\n";

// For title "Discard a.txt", paths {a.txt} and done, the message is the title, a blank line, the
// explanation, "Path: a.txt" and the done trailer.
std::string record_message(const std::string& title, const std::vector<std::string>& paths, bool done) {
  std::string m = title + "\n\n";
  m += done ? "before/ holds the files as they were before the discard, after/ as the discard left them;\n"
              "a file missing from one side was not there.\n\n"
            : "Saved before the discard; it has not finished, so there is nothing to compare an undo with.\n\n";
  for (const std::string& p : paths) m += "Path: " + p + "\n";
  m += done ? kDone : kSaving;
  return m;
}

// Any lookup failure, such as the reference not existing before the first discard, yields nullopt.
std::optional<git_oid> tip(git_repository* repo) {
  git_oid id{};
  if (git_reference_name_to_id(&id, repo, kDiscardRef) != 0) return std::nullopt;
  return id;
}

Result<git_oid> write_record(git_repository* repo, const std::optional<git_oid>& parent, const git_oid& tree_id,
                             const std::string& message) {
  SignaturePtr sig = record_signature(repo);
  // Without a signature, the error is made from the generic libgit2 failure code -1.
  if (!sig) return std::unexpected(OpError::from_git(-1));
  git_tree* tree_raw = nullptr;
  if (auto ok = git_check(git_tree_lookup(&tree_raw, repo, &tree_id)); !ok) return std::unexpected(ok.error());
  TreePtr tree(tree_raw);
  CommitPtr parent_commit;
  if (parent) {
    git_commit* raw = nullptr;
    if (auto ok = git_check(git_commit_lookup(&raw, repo, &*parent)); !ok) return std::unexpected(ok.error());
    parent_commit.reset(raw);
  }
  // The array always has one slot, but a parent count of 0 is passed when there is no parent, so
  // the null slot is never read.
  const git_commit* parents[] = {parent_commit.get()};
  git_oid id{};
  // The commit is created without updating any reference; move_ref moves the reference separately
  // so that it can require the old value.
  if (auto ok = git_check(git_commit_create(&id, repo, nullptr, sig.get(), sig.get(), "UTF-8", message.c_str(),
                                            tree.get(), parent ? 1 : 0, parents));
      !ok)
    return std::unexpected(ok.error());
  return id;
}

// Moves the reference from `from` (none: it does not exist yet) to `to`, and
// only from there: another program moving it meanwhile fails this.
Status move_ref(git_repository* repo, const std::optional<git_oid>& from, const git_oid& to, const std::string& why) {
  // refs/selvane/ is not among the references git logs by default; a log of
  // our own keeps every record reachable, the replaced ones included.
  if (auto ok = git_check(git_reference_ensure_log(repo, kDiscardRef)); !ok) return ok;
  git_reference* raw = nullptr;
  // With a previous tip, the update succeeds only while the reference still points there. Without
  // one, force 0 fails if someone created it meanwhile.
  const int rc = from ? git_reference_create_matching(&raw, repo, kDiscardRef, &to, 1, &*from, why.c_str())
                      : git_reference_create(&raw, repo, kDiscardRef, &to, 0, why.c_str());
  RefPtr ref(raw);
  return git_check(rc);
}

// Returns the reference to where it was before a failed discard. If there was none, it is deleted
// only while it still points at the saved record, and failures are ignored because the discard's
// own error is the one returned.
void put_back(git_repository* repo, const std::optional<git_oid>& previous, const git_oid& saved) {
  if (previous) {
    (void)move_ref(repo, saved, *previous, "discard failed");
    return;
  }
  git_reference* raw = nullptr;
  if (git_reference_lookup(&raw, repo, kDiscardRef) != 0) return;
  RefPtr ref(raw);
  const git_oid* at = git_reference_target(ref.get());
  if (at != nullptr && git_oid_equal(at, &saved)) git_reference_delete(ref.get());
}

// The paths of both sides, or why the record is damaged.
void read_record_paths(git_repository* repo, const git_commit* commit, DiscardRecord& rec) {
  git_tree* tree_raw = nullptr;
  // An unreadable tree marks the record damaged and leaves it with no paths.
  if (int rc = git_commit_tree(&tree_raw, commit); rc < 0) {
    rec.damage = OpError::from_git(rc).outermost();
    return;
  }
  TreePtr tree(tree_raw);
  for (const char* side : {"before", "after"}) {
    auto files = read_tree_side(repo, tree.get(), side);
    if (!files) {
      rec.damage = files.error().outermost();
      // Paths already gathered from before/ are dropped and complete is cleared, so a damaged
      // record lists nothing and is never offered for undo.
      rec.paths.clear();
      rec.complete = false;
      return;
    }
    for (const auto& [path, unused] : *files) rec.paths.push_back(path);
  }
  // A path on both sides appears once: a.txt in both and b.txt only in before/ give {a.txt,
  // b.txt}.
  std::sort(rec.paths.begin(), rec.paths.end());
  rec.paths.erase(std::unique(rec.paths.begin(), rec.paths.end()), rec.paths.end());
}

}  // namespace

std::string paths_in_short(const std::vector<std::string>& paths) {
  if (paths.empty()) return "nothing";
  if (paths.size() == 1) return paths.front();
  // For {"a.txt", "b", "c"} this gives "a.txt and 2 more".
  return paths.front() + " and " + std::to_string(paths.size() - 1) + " more";
}

Status save_then_discard(git_repository* repo, const std::string& title, const std::vector<std::string>& paths,
                         const std::function<Status()>& discard, const SaveProgress& progress) {
  const std::string refused = "could not save what the discard would remove; nothing was discarded";
  // Everything is read before anything is removed; failing here discards nothing.
  auto before = read_worktree_side(repo, paths, progress);
  if (!before) return std::unexpected(std::move(before.error()).wrap(refused));
  // The previous tip becomes both the record's parent and the value move_ref expects to replace.
  const std::optional<git_oid> previous = tip(repo);
  // A null after side gives a tree holding before/ only.
  auto tree = write_discard_tree(repo, *before, nullptr);
  if (!tree) return std::unexpected(std::move(tree.error()).wrap(refused));
  // The first record ends with the saving trailer, so it is never undone if the program stops
  // before the discard finishes.
  auto saved = write_record(repo, previous, *tree, record_message(title, paths, false));
  if (!saved) return std::unexpected(std::move(saved.error()).wrap(refused));
  // The reference moves before the discard runs, so every saved file is reachable before anything
  // is removed.
  if (auto ok = move_ref(repo, previous, *saved, title); !ok)
    return std::unexpected(std::move(ok.error()).wrap(refused));

  if (Status done = discard(); !done) {
    put_back(repo, previous, *saved);
    return done;
  }
  // The discard ran; what it left is what an undo will expect to find. A
  // failure from here on leaves the first record, which cannot be undone but
  // still holds every saved file.
  auto after = read_worktree_side(repo, paths);
  // From here on the discard has happened, so any failure still reports success and the first
  // record stays in place.
  if (!after) return {};
  auto full_tree = write_discard_tree(repo, *before, &*after);
  if (!full_tree) return {};
  // The second record also takes `previous` as parent, not the first record, so the first-parent
  // chain skips the incomplete one; the move requires the reference to still be at *saved.
  auto record = write_record(repo, previous, *full_tree, record_message(title, paths, true));
  if (record) (void)move_ref(repo, *saved, *record, title);
  return {};
}

// Walks first parents from the tip, newest first, and stops at `limit` records or at the first
// discard; a limit of 0 gives an empty list.
Result<std::vector<DiscardRecord>> recent_discards(const std::string& root, size_t limit) {
  auto repo = open_repository(root);
  if (!repo) return std::unexpected(repo.error());
  git_repository* r = repo->get();
  std::vector<DiscardRecord> out;
  std::optional<git_oid> at = tip(r);
  while (at && out.size() < limit) {
    // Records are repository data, so each commit's size and type are checked from its header
    // before the commit is loaded.
    if (auto ok = check_object_size(r, &*at, GIT_OBJECT_COMMIT, kRecordCommitBytes); !ok)
      return std::unexpected(std::move(ok.error()).wrap("read " + std::string(kDiscardRef)));
    git_commit* raw = nullptr;
    if (auto ok = git_check(git_commit_lookup(&raw, r, &*at), "read " + std::string(kDiscardRef)); !ok)
      return std::unexpected(ok.error());
    CommitPtr commit(raw);
    DiscardRecord rec;
    rec.id = oid_hex(&*at);
    rec.title = git_commit_summary(commit.get()) ? git_commit_summary(commit.get()) : "";
    rec.time = git_commit_time(commit.get());
    const std::string_view message = git_commit_message(commit.get()) ? git_commit_message(commit.get()) : "";
    // Completeness rests on the trailer alone; read_record_paths below can still mark the record
    // damaged, which clears it.
    rec.complete = message.ends_with(kDone);
    read_record_paths(r, commit.get(), rec);
    git_note* note = nullptr;
    if (git_note_read(&note, r, kRestoredNotesRef, &*at) == 0) {
      rec.restored = true;
      git_note_free(note);
    }
    out.push_back(std::move(rec));
    // The first parent leads to the discard before; a commit with no parent ends the walk.
    at =
        git_commit_parentcount(commit.get()) > 0 ? std::optional(*git_commit_parent_id(commit.get(), 0)) : std::nullopt;
  }
  return out;
}

}  // namespace selvane
