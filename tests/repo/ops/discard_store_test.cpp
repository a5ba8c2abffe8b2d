// Discards are saved under refs/selvane/discarded before anything goes, and
// an undo brings back exactly what went, checked byte for byte and against
// what git itself reads from the records.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "fixture.h"
#include "snapshot_print.h"
#include "repo/ops/discard_record.h"
#include "repo/ops/local_ops.h"

using namespace selvane;
using test::TestRepo;
using test::trimmed;
namespace fs = std::filesystem;

namespace {

// A path as the test reads it, without Selvane's code: kind, mode bits and bytes.
std::string state_of(const TestRepo& repo, const std::string& path) {
  // The path is joined to the repository root so tests can name files relative to the tree, as git
  // does.
  const fs::path p = fs::path(repo.root()) / path;
  struct stat st;
  // lstat rather than stat, so a symbolic link is described as itself and not as its target. A
  // missing path, such as an untracked file after its discard, reads as "absent".
  if (::lstat(p.c_str(), &st) != 0) return "absent";
  // A link's state is its target text, so two links differ when their targets differ even if
  // neither target exists.
  if (S_ISLNK(st.st_mode)) return "link -> " + fs::read_symlink(p).string();
  std::ifstream in(p, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // Only the owner's execute bit is read. The two-character "x " or "- " prefix is what the undo
  // test strips with substr(2) before comparing with the saved blob.
  return std::string((st.st_mode & S_IXUSR) ? "x " : "- ") + bytes.str();
}

// Changes at both ends of a file make two hunks.
std::string ends(const char* first, const char* last) {
  std::string middle;
  // Twelve unchanged lines keep the first and last lines further apart than git's default three
  // lines of context on each side, so the two edits make separate hunks rather than one.
  for (int i = 0; i < 12; ++i) middle += "unchanged " + std::to_string(i) + "\n";
  // Example: ends("first", "last") is "first\n", then "unchanged 0\n" through "unchanged 11\n",
  // then "last\n", which is fourteen lines.
  return std::string(first) + "\n" + middle + last + "\n";
}

void expect_fsck_clean(const TestRepo& repo) {
  // --strict turns on git's extra checks. Stderr is folded into out, so any warning also makes the
  // output non-empty.
  const auto fsck = repo.try_git("fsck --strict 2>&1");
  EXPECT_EQ(fsck.status, 0) << fsck.out;
  // Nothing dangling either: the records replaced are kept by the reference's log.
  EXPECT_EQ(fsck.out, "") << fsck.out;
}

// One row of the table below: how to set up a change, which path to inspect, how to discard it,
// and the subject the record commit must carry.
struct Case {
  const char* name;
  std::function<void(TestRepo&)> setup;  // leaves `path` changed in the working tree
  std::string path;
  // Takes the repository root; the Status it returns must be a success for the row to continue.
  std::function<Status(const std::string&)> discard;
  const char* title;
};

// discard_file lets the case lambdas pass a string literal where discard_path is called.
Status discard_file(const std::string& root, const char* path) { return discard_path(root, path); }

}  // namespace

// Each case needs a fresh repository, a discard that really changes the path, and an exact round
// trip of both the file and the status output.
TEST(DiscardStore, DiscardThenUndoGivesBackEveryKindOfFile) {
  // The length is given explicitly because the literal holds NUL bytes; without it the string
  // would end at the first one.
  const std::string binary("\x00\x01\xff\x89PNG\r\n\x1a\n\x00tail", 14);
  const std::vector<Case> cases = {
      {"text",
       [](TestRepo& r) {
         // A CRLF line ending in the committed bytes checks that no line-ending conversion happens
         // on save or restore.
         r.commit_file("a.txt", "one\r\ntwo\n", "base");
         r.write("a.txt", "changed\r\n");
       },
       "a.txt", [](const std::string& root) { return discard_file(root, "a.txt"); }, "Discard changes to a.txt"},
      {"binary",
       [&](TestRepo& r) {
         r.commit_file("img.bin", binary, "base");
         // Appends five bytes that begin with a NUL, again with an explicit length.
         r.write("img.bin", binary + std::string("\x00more", 5));
       },
       "img.bin", [](const std::string& root) { return discard_file(root, "img.bin"); }, "Discard changes to img.bin"},
      {"executable bit",
       [](TestRepo& r) {
         r.commit_file("run.sh", "#!/bin/sh\necho hi\n", "base");
         // Both the content and the mode change, so the restore must bring back the bytes and the
         // execute bit.
         r.write("run.sh", "#!/bin/sh\necho bye\n");
         ::chmod((r.root() + "/run.sh").c_str(), 0755);
       },
       "run.sh", [](const std::string& root) { return discard_file(root, "run.sh"); }, "Discard changes to run.sh"},
      {"symbolic link",
       [](TestRepo& r) {
         // The link is committed pointing at target-a. It is then replaced by a link to a path
         // that does not exist, so only the link text differs.
         r.write("target-a", "a\n");
         ::symlink("target-a", (r.root() + "/link").c_str());
         r.git("add target-a link");
         r.git("commit -qm base");
         ::unlink((r.root() + "/link").c_str());
         ::symlink("elsewhere/b", (r.root() + "/link").c_str());
       },
       "link", [](const std::string& root) { return discard_file(root, "link"); }, "Discard changes to link"},
      {"untracked file",
       [](TestRepo& r) {
         r.commit_file("a.txt", "a\n", "base");
         // The folder dir/ is not in HEAD. The expected title for this case uses "untracked file"
         // rather than "changes to".
         r.write("dir/new.txt", "never committed\n");
       },
       "dir/new.txt", [](const std::string& root) { return discard_file(root, "dir/new.txt"); },
       "Discard untracked file dir/new.txt"},
      {"one hunk of two",
       [](TestRepo& r) {
         // discard_hunk's index is zero-based: 1 selects the second hunk, which the expected title
         // reports as "hunk 2".
         r.commit_file("f.txt", ends("first", "last"), "base");
         r.write("f.txt", ends("FIRST", "LAST"));
       },
       "f.txt", [](const std::string& root) { return discard_hunk(root, "f.txt", 1); }, "Discard hunk 2 of f.txt"},
      {"deleted file",
       [](TestRepo& r) {
         r.commit_file("gone.txt", "was here\n", "base");
         ::unlink((r.root() + "/gone.txt").c_str());
       },
       "gone.txt", [](const std::string& root) { return discard_file(root, "gone.txt"); },
       "Discard changes to gone.txt"},
  };
  // A new TestRepo for each case means refs/selvane/discarded starts empty, so the log must show
  // exactly one record.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRepo repo;
    c.setup(repo);
    const std::string before = state_of(repo, c.path);
    const std::string status_before = repo.git("status --porcelain=v1 -uall");
    auto discarded = c.discard(repo.root());
    ASSERT_TRUE(discarded) << discarded.error().full_text();
    const std::string after = state_of(repo, c.path);
    // Without this check a discard that did nothing would pass the round trip trivially.
    ASSERT_NE(after, before);
    // git reads the record: one commit with the title, the saved bytes under before/.
    EXPECT_EQ(repo.git("log --format=%s refs/selvane/discarded"), std::string(c.title) + "\n");
    // Only regular files carry bytes to compare. Links and absent paths are checked through
    // state_of alone.
    if (before.starts_with("- ") || before.starts_with("x ")) {
      EXPECT_EQ(repo.git("show refs/selvane/discarded:before/" + c.path), before.substr(2));
    }
    expect_fsck_clean(repo);

    // With no id, restore_discard undoes the newest record.
    auto restored = restore_discard(repo.root());
    ASSERT_TRUE(restored) << restored.error().full_text();
    EXPECT_EQ(state_of(repo, c.path), before);
    EXPECT_EQ(repo.git("status --porcelain=v1 -uall"), status_before);
    expect_fsck_clean(repo);
  }
}

// m.txt has three versions: committed, staged and working tree. Only the working-tree edit may go,
// and the index must be untouched through both steps.
TEST(DiscardStore, OnlyTheUnstagedSideIsDiscardedAndComesBack) {
  TestRepo repo;
  repo.commit_file("m.txt", "committed\n", "base");
  repo.write("m.txt", "staged\n");
  repo.git("add m.txt");
  repo.write("m.txt", "staged and edited\n");
  // The staged diff is captured before the discard so that both the discard and the undo can be
  // shown to leave the index as it was.
  const std::string staged = repo.git("diff --cached");
  ASSERT_TRUE(discard_path(repo.root(), "m.txt"));
  EXPECT_EQ(repo.read("m.txt"), "staged\n");
  // The record's after/ side holds what the file became after the discard, which here is the
  // staged version.
  EXPECT_EQ(repo.git("show refs/selvane/discarded:after/m.txt"), "staged\n");
  ASSERT_TRUE(restore_discard(repo.root()));
  EXPECT_EQ(repo.read("m.txt"), "staged and edited\n");
  EXPECT_EQ(repo.git("diff --cached"), staged);
  EXPECT_EQ(repo.git("show :m.txt"), "staged\n");
}

TEST(DiscardStore, EachDiscardIsOneCommitOnTheOneBefore) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "base");
  repo.commit_file("b.txt", "b\n", "more");
  repo.write("a.txt", "a2\n");
  repo.write("b.txt", "b2\n");
  repo.write("u.txt", "u\n");
  ASSERT_TRUE(discard_path(repo.root(), "a.txt"));
  ASSERT_TRUE(discard_path(repo.root(), "u.txt"));
  ASSERT_TRUE(discard_path(repo.root(), "b.txt"));
  EXPECT_EQ(repo.git("log --format=%s refs/selvane/discarded"),
            "Discard changes to b.txt\nDiscard untracked file u.txt\nDiscard changes to a.txt\n");
  // Three commits on the first-parent line and no merges: each record's parent is the record
  // before it.
  EXPECT_EQ(repo.git("rev-list --count --first-parent refs/selvane/discarded"), "3\n");
  EXPECT_EQ(repo.git("rev-list --count --merges refs/selvane/discarded"), "0\n");
  expect_fsck_clean(repo);

  // recent_discards lists newest first: [0] is the ref's tip, [1] the u.txt discard, [2] the a.txt
  // discard.
  auto list = recent_discards(repo.root(), 20);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].id, trimmed(repo.git("rev-parse refs/selvane/discarded")));
  EXPECT_EQ((*list)[1].paths, std::vector<std::string>{"u.txt"});
  EXPECT_EQ((*list)[2].title, "Discard changes to a.txt");
  EXPECT_TRUE((*list)[2].complete);
  EXPECT_FALSE((*list)[2].restored);
  // The limit caps the list: 2 returns the two newest of the three.
  EXPECT_EQ(recent_discards(repo.root(), 2)->size(), 2u);

  // An older one is undone by its id; the newest then is still the next.
  ASSERT_TRUE(restore_discard(repo.root(), (*list)[2].id));
  EXPECT_EQ(repo.read("a.txt"), "a2\n");
  EXPECT_TRUE(recent_discards(repo.root(), 20)->at(2).restored);
  // The same id a second time is refused by name, using the record's title.
  const auto twice = restore_discard(repo.root(), (*list)[2].id);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().outermost(), "\"Discard changes to a.txt\" was undone already; nothing was restored");
  // With no id, the newest record not yet undone is chosen: b.txt first, then u.txt. a.txt's
  // record is passed over because it is already marked.
  ASSERT_TRUE(restore_discard(repo.root()));
  EXPECT_EQ(repo.read("b.txt"), "b2\n");
  ASSERT_TRUE(restore_discard(repo.root()));
  EXPECT_EQ(repo.read("u.txt"), "u\n");
  const auto none_left = restore_discard(repo.root());
  ASSERT_FALSE(none_left);
  // Once all three are marked, an undo without an id fails.
  EXPECT_EQ(none_left.error().outermost(), "every discard has been undone already");
  // The undone marks are git notes git can show.
  EXPECT_EQ(repo.git("notes --ref=selvane-restored show " + (*list)[2].id), "Restored\n");
  expect_fsck_clean(repo);
}

TEST(DiscardStore, UndoIsRefusedWhenTheFileChangedSince) {
  struct Later {
    const char* name;
    std::function<void(TestRepo&)> edit;
  };
  const std::vector<Later> edits = {
      {"edited", [](TestRepo& r) { r.write("a.txt", "new work\n"); }},
      {"made executable", [](TestRepo& r) { ::chmod((r.root() + "/a.txt").c_str(), 0755); }},
      {"deleted", [](TestRepo& r) { ::unlink((r.root() + "/a.txt").c_str()); }},
  };
  for (const Later& later : edits) {
    SCOPED_TRACE(later.name);
    TestRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    repo.write("a.txt", "thrown away\n");
    ASSERT_TRUE(discard_path(repo.root(), "a.txt"));
    later.edit(repo);
    // The state is taken after the later edit, so the refused undo must leave that edit exactly as
    // it is.
    const std::string now = state_of(repo, "a.txt");
    const auto undone = restore_discard(repo.root());
    ASSERT_FALSE(undone);
    EXPECT_EQ(undone.error().outermost(),
              "a.txt changed since it was discarded; nothing was restored (undo would overwrite it)");
    EXPECT_EQ(state_of(repo, "a.txt"), now);
    // A refused undo leaves the record unmarked, so it can still be undone later.
    EXPECT_FALSE(recent_discards(repo.root(), 1)->front().restored);
  }
  // An untracked file discarded, and a new one made at its place.
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "base");
  repo.write("u.txt", "first\n");
  ASSERT_TRUE(discard_path(repo.root(), "u.txt"));
  repo.write("u.txt", "second\n");
  EXPECT_FALSE(restore_discard(repo.root()));
  EXPECT_EQ(repo.read("u.txt"), "second\n");
}

TEST(DiscardStore, NothingIsDiscardedWhenSavingFails) {
  TestRepo repo;
  repo.commit_file("f.txt", ends("first", "last"), "base");
  repo.write("f.txt", ends("FIRST", "LAST"));
  repo.write("u.txt", "untracked\n");
  // A file where the reference's folder should be: the record cannot be written.
  repo.write(".git/refs/selvane", "in the way\n");
  const std::string status = repo.git("status --porcelain=v1");
  const std::string refused = "could not save what the discard would remove; nothing was discarded";
  // Whole-file, untracked and hunk discards must each refuse with the same message before touching
  // anything.
  for (auto discard : std::vector<std::function<Status()>>{[&] { return discard_path(repo.root(), "f.txt"); },
                                                           [&] { return discard_path(repo.root(), "u.txt"); },
                                                           [&] { return discard_hunk(repo.root(), "f.txt", 0); }}) {
    const auto done = discard();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().outermost(), refused);
  }
  // After all three refusals the file, the untracked file and the status are unchanged.
  EXPECT_EQ(repo.read("f.txt"), ends("FIRST", "LAST"));
  EXPECT_EQ(repo.read("u.txt"), "untracked\n");
  EXPECT_EQ(repo.git("status --porcelain=v1"), status);
}

TEST(DiscardStore, RefusedDiscardsLeaveNoRecord) {
  TestRepo repo;
  repo.commit_file("f.txt", ends("first", "last"), "base");
  repo.write("f.txt", ends("FIRST", "LAST"));
  // f.txt has two hunks, so index 7 is out of range.
  EXPECT_FALSE(discard_hunk(repo.root(), "f.txt", 7));
  // An existing .git/index.lock means another git process holds the index, so the discard must
  // refuse.
  repo.write(".git/index.lock", "");
  EXPECT_FALSE(discard_path(repo.root(), "f.txt"));
  // rev-parse -q --verify exits non-zero when the reference does not exist: neither refusal wrote
  // a record.
  EXPECT_NE(repo.try_git("rev-parse -q --verify refs/selvane/discarded").status, 0);
  EXPECT_EQ(repo.read("f.txt"), ends("FIRST", "LAST"));
  // And the undo, which writes the working tree, waits for the lock as well.
  ::unlink((repo.root() + "/.git/index.lock").c_str());
  // With the lock gone the discard succeeds and f.txt returns to its committed content.
  ASSERT_TRUE(discard_path(repo.root(), "f.txt"));
  repo.write(".git/index.lock", "");
  // The undo refuses under the lock as well, and f.txt keeps its discarded content.
  EXPECT_FALSE(restore_discard(repo.root()));
  EXPECT_EQ(repo.read("f.txt"), ends("first", "last"));
}

TEST(DiscardStore, NoConfiguredIdentityIsNoReasonToRefuse) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "base");
  // Both identity settings are removed, so neither the record commit nor the notes commit can take
  // its author from the repository's config.
  repo.git("config --unset user.name");
  repo.git("config --unset user.email");
  repo.write("a.txt", "b\n");
  auto discarded = discard_path(repo.root(), "a.txt");
  ASSERT_TRUE(discarded) << discarded.error().full_text();
  // The record's author falls back to "Selvane".
  EXPECT_EQ(repo.git("log -1 --format=%an refs/selvane/discarded"), "Selvane\n");
  ASSERT_TRUE(restore_discard(repo.root()));
  EXPECT_EQ(repo.read("a.txt"), "b\n");
  // The restored-mark notes commit uses the same fallback author.
  EXPECT_EQ(repo.git("log -1 --format=%an refs/notes/selvane-restored"), "Selvane\n");
}
