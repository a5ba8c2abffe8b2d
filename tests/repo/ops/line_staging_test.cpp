// Staging, unstaging and discarding single lines of a hunk, against git: each
// case also writes by hand the partial patch `git add -p` would apply after
// an edit of the hunk, and git applies it to the same starting state. The two
// results must be the same bytes.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "fixture.h"
#include "repo/diff/diff_digest.h"
#include "repo/diff/line_patch.h"
#include "repo/ops/discard_record.h"
#include "repo/ops/local_ops.h"
#include "repo/snapshot.h"
#include "toolkit/format.h"

using namespace selvane;
using test::TestRepo;

namespace {

constexpr const char* kBase = "one\ntwo\nthree\nfour\nfive\nsix\n";
// One hunk:  1 " one"  2 "-two"  3 "+TWO"  4 " three"  5 " four"  6 "-five"
//            7 "+FIVE"  8 " six"  9 "+seven"
constexpr const char* kEdited = "one\nTWO\nthree\nfour\nFIVE\nsix\nseven\n";

struct Case {
  const char* name;
  const char* base;    // committed
  const char* edited;  // in the working tree (and, to unstage, in the index)
  LineAction action;
  // One-based positions as a person reads them; parse_line_list turns them into zero-based
  // indices, so "6-7" becomes {5, 6}.
  const char* lines;  // positions in hunk 0, as automation names them
  // The partial patch, written as git's edit mode would leave it: for
  // staging it goes forward onto the index, for unstaging and discarding
  // git applies it in reverse (-R) to the index or the working tree.
  const char* patch;
};

// Example, "a run in the middle": choosing 6-7 keeps -five/+FIVE, turns the unchosen removal
// "-two" into the context line " two" and drops the unchosen "+TWO", so the old side stays 6 lines
// and the new side is 6 lines too.
const Case kCases[] = {
    {"first changed line", kBase, kEdited, LineAction::Stage, "2",
     "@@ -1,6 +1,5 @@\n one\n-two\n three\n four\n five\n six\n"},
    {"last line", kBase, kEdited, LineAction::Stage, "9",
     "@@ -1,6 +1,7 @@\n one\n two\n three\n four\n five\n six\n+seven\n"},
    {"a run in the middle", kBase, kEdited, LineAction::Stage, "6-7",
     "@@ -1,6 +1,6 @@\n one\n two\n three\n four\n-five\n+FIVE\n six\n"},
    {"only removals", kBase, kEdited, LineAction::Stage, "2,6",
     "@@ -1,6 +1,4 @@\n one\n-two\n three\n four\n-five\n six\n"},
    {"only additions", kBase, kEdited, LineAction::Stage, "3,7,9",
     "@@ -1,6 +1,9 @@\n one\n two\n+TWO\n three\n four\n five\n+FIVE\n six\n+seven\n"},
    // 1 " a"  2 "-b"  3 "-c"  4 "\"  5 "+B"  6 "+c"  7 "+d"  8 "\"
    {"lines beside a missing last line ending", "a\nb\nc", "a\nB\nc\nd", LineAction::Stage, "3,6,7",
     "@@ -1,3 +1,4 @@\n a\n b\n-c\n\\ No newline at end of file\n+c\n+d\n\\ No newline at end of file\n"},
    {"a change above a missing last line ending", "a\nb\nc", "a\nB\nc\nd", LineAction::Stage, "2,5",
     "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n\\ No newline at end of file\n"},
    // 1 " one"  2 "-two"  3 "+TWO"  4 " three"  5 "+four", every line CRLF
    {"a CRLF file", "one\r\ntwo\r\nthree\r\n", "one\r\nTWO\r\nthree\r\nfour\r\n", LineAction::Stage, "2,3",
     "@@ -1,3 +1,3 @@\n one\r\n-two\r\n+TWO\r\n three\r\n"},
    // Unstaging: unchosen additions stay (as context), unchosen removals
    // stay done (they drop out of the patch).
    {"unstage part of a staged hunk", kBase, kEdited, LineAction::Unstage, "6,7",
     "@@ -1,7 +1,7 @@\n one\n TWO\n three\n four\n-five\n+FIVE\n six\n seven\n"},
    {"unstage one addition", kBase, kEdited, LineAction::Unstage, "9",
     "@@ -1,6 +1,7 @@\n one\n TWO\n three\n four\n FIVE\n six\n+seven\n"},
    {"discard part of a hunk", kBase, kEdited, LineAction::Discard, "2,9",
     "@@ -1,7 +1,7 @@\n one\n-two\n TWO\n three\n four\n FIVE\n six\n+seven\n"},
    {"discard in a CRLF file", "one\r\ntwo\r\nthree\r\n", "one\r\nTWO\r\nthree\r\nfour\r\n", LineAction::Discard, "5",
     "@@ -1,3 +1,4 @@\n one\r\n TWO\r\n three\r\n+four\r\n"},
};

// git apply needs the diff header before a bare hunk; the path is always f.txt, the one file every
// case uses.
std::string patch_file(const char* body) {
  return std::string("diff --git a/f.txt b/f.txt\n--- a/f.txt\n+++ b/f.txt\n") + body;
}

// On a failed load or a missing diff, the EXPECTs record the failure and an empty FileDiff comes
// back, so the caller's hunk-count ASSERT stops the case instead of dereferencing null.
FileDiff shown_diff(const TestRepo& repo, bool staged) {
  const auto snapshot = load_snapshot(repo.root(), vanto_ui::format::relative);
  EXPECT_TRUE(snapshot);
  const FileDiff* diff = snapshot ? snapshot->diff_for("f.txt", staged) : nullptr;
  EXPECT_NE(diff, nullptr);
  return diff ? *diff : FileDiff{};
}

}  // namespace

TEST(LineStaging, ChosenLinesGiveWhatGitAppliesForTheEditedHunk) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestRepo repo;
    repo.commit_file("f.txt", c.base, "base");
    repo.write("f.txt", c.edited);
    // For an unstage case the edit is first added to the index, so the hunk lives between HEAD and
    // the index and the staged diff is the one shown; for stage and discard nothing is staged yet.
    if (c.action == LineAction::Unstage) repo.git("add f.txt");
    const bool staged = c.action == LineAction::Unstage;
    const FileDiff shown = shown_diff(repo, staged);
    ASSERT_EQ(shown.hunks.size(), 1u);
    const auto chosen = parse_line_list(c.lines);
    ASSERT_TRUE(chosen);

    const std::string git_dir = repo.root() + "/.git/";
    // A copy of the index is kept so git can later start from exactly the index apply_lines saw;
    // each case has a fresh repo, so the copy never already exists.
    std::filesystem::copy_file(git_dir + "index", git_dir + "index.before");
    const std::string worktree_before = repo.read("f.txt");

    // Hunk 0 is named by index, and the digest of the hunk as shown is passed with it.
    const Status done = apply_lines(repo.root(), "f.txt", 0, *chosen, c.action, hunk_digest(shown, 0));
    ASSERT_TRUE(done) << done.error().full_text();
    // Both results are read now, because the index and the file are about to be put back for git's
    // own run.
    const std::string selvane_index = repo.git("show :f.txt");
    const std::string selvane_worktree = repo.read("f.txt");

    // The same starting state, and git applying the hand-made patch.
    std::filesystem::copy_file(git_dir + "index.before", git_dir + "index",
                               std::filesystem::copy_options::overwrite_existing);
    // Needed for discard, which changed the working file; for stage and unstage it rewrites the
    // same bytes.
    repo.write("f.txt", worktree_before);
    repo.write(".git/partial.diff", patch_file(c.patch));
    // Staging goes forward onto the index, unstaging is the staging patch undone on the index, and
    // discarding undoes the patch on the working tree only.
    const char* apply = c.action == LineAction::Stage     ? "apply --cached "
                        : c.action == LineAction::Unstage ? "apply --cached -R "
                                                          : "apply -R ";
    repo.git(std::string(apply) + ".git/partial.diff");
    EXPECT_EQ(selvane_index, repo.git("show :f.txt"));
    EXPECT_EQ(selvane_worktree, repo.read("f.txt"));

    if (c.action == LineAction::Discard) {
      // The discarded lines come back, byte for byte, from the saved record.
      repo.write("f.txt", selvane_worktree);
      ASSERT_TRUE(restore_discard(repo.root()));
      EXPECT_EQ(repo.read("f.txt"), worktree_before);
      // A zero exit from fsck shows the objects and refs left by discarding and restoring are all
      // readable.
      EXPECT_EQ(repo.try_git("fsck --no-progress").status, 0);
    }
  }
}

TEST(LineStaging, ThePartialHunkIsThePatchGitWouldBeGiven) {
  // For staging the partial hunk is the very patch of the table.
  for (const Case& c : kCases) {
    if (c.action != LineAction::Stage) continue;
    SCOPED_TRACE(c.name);
    TestRepo repo;
    repo.commit_file("f.txt", c.base, "base");
    repo.write("f.txt", c.edited);
    const FileDiff shown = shown_diff(repo, false);
    ASSERT_EQ(shown.hunks.size(), 1u);
    // The hunk as shown, turned back into a PatchHunk from the patch text git prints.
    const std::string printed = repo.git("diff f.txt");
    const auto at = printed.find("@@ -");
    ASSERT_NE(at, std::string::npos);
    PatchHunk hunk;
    // All four numbers must be present; every staging case has at least two lines on each side, so
    // git prints each count.
    ASSERT_EQ(std::sscanf(printed.c_str() + at, "@@ -%u,%u +%u,%u", &hunk.old_start, &hunk.old_lines, &hunk.new_start,
                          &hunk.new_lines),
              4);
    // Hunk lines start after the "@@" header line; each kept line includes its own line ending,
    // CRLF included.
    size_t pos = printed.find('\n', at) + 1;
    while (pos < printed.size()) {
      size_t end = printed.find('\n', pos);
      // A last line without a newline runs to the end of the text.
      end = end == std::string::npos ? printed.size() : end + 1;
      const std::string line = printed.substr(pos, end - pos);
      if (line[0] == '\\') {
        hunk.lines.back().bytes.pop_back();
        hunk.lines.push_back({'\\', {}});
      } else {
        hunk.lines.push_back({line[0], line.substr(1)});
      }
      pos = end;
    }
    // The table's lists are known to parse, so the result is used without a check here.
    auto partial = partial_hunk(hunk, *parse_line_list(c.lines), PatchDirection::Forward);
    ASSERT_TRUE(partial);
    EXPECT_EQ(hunk_text(*partial), c.patch);
  }
}

TEST(LineStaging, NamesOnlyChangedLinesOfTheHunk) {
  TestRepo repo;
  repo.commit_file("f.txt", kBase, "base");
  repo.write("f.txt", kEdited);
  const FileDiff shown = shown_diff(repo, false);
  const std::string index = repo.git("diff --cached");
  struct Bad {
    std::vector<size_t> lines;
    const char* error;
  };
  const Bad bad[] = {
      {{0}, "git stage lines 1 of hunk 0 of f.txt: line 1 of the hunk is not an added or removed line"},
      {{98}, "git stage lines 99 of hunk 0 of f.txt: line 99 is past the end of the hunk (9 lines)"},
      {{}, "no lines chosen in hunk 0 of f.txt"},
  };
  for (const Bad& b : bad) {
    const Status refused = apply_lines(repo.root(), "f.txt", 0, b.lines, LineAction::Stage, hunk_digest(shown, 0));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().outermost(), b.error);
  }
  // The file has a single hunk, so index 3 is refused before any digest is needed.
  const Status no_hunk = apply_lines(repo.root(), "f.txt", 3, {1}, LineAction::Stage, std::nullopt);
  ASSERT_FALSE(no_hunk);
  EXPECT_EQ(no_hunk.error().outermost(), "hunk 3 not found for f.txt");
  // The staged diff is unchanged, so none of the refused calls touched the index.
  EXPECT_EQ(repo.git("diff --cached"), index);
}

TEST(LineStaging, LineListsAreReadStrictly) {
  // Each position drops by one: 2,3,5,6,7 become 1,2,4,5,6.
  EXPECT_EQ(*parse_line_list("2,3,5-7"), (std::vector<size_t>{1, 2, 4, 5, 6}));
  // Blanks around items are allowed, the repeated 3 is kept once and the result is sorted: 7, 2-3,
  // 3 gives {1, 2, 6}.
  EXPECT_EQ(*parse_line_list(" 7 , 2-3,3"), (std::vector<size_t>{1, 2, 6}));
  // The way back adds one and joins runs into ranges: {1,2} gives "2-3" and {4,5,6} gives "5-7".
  EXPECT_EQ(line_list_text({1, 2, 4, 5, 6}), "2-3,5-7");
  // Refused: an empty list, zero, ranges missing an end, a reversed range, a non-number, an empty
  // item and any separator but a comma.
  for (const char* text : {"", "0", "0-", "5-", "-5", "3-2", "a", "1,,2", "1;2"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_line_list(text));
  }
  EXPECT_EQ(parse_line_list("0-").error().outermost(),
            "bad line list '0-': expected a line number or a range such as 5-7, not '0-'");
}

TEST(LineStaging, LinesOfAnUntrackedFileStartItInTheIndex) {
  TestRepo repo;
  repo.commit_file("other.txt", "x\n", "base");
  repo.write("f.txt", "a\nb\nc\n");
  const FileDiff shown = shown_diff(repo, false);
  ASSERT_EQ(shown.hunks.size(), 1u);
  // The hunk is three additions; indices 0 and 2 pick "a" and "c", so the index should get
  // "a\nc\n" as a new file.
  ASSERT_TRUE(apply_lines(repo.root(), "f.txt", 0, {0, 2}, LineAction::Stage, hunk_digest(shown, 0)));
  const std::string selvane_index = repo.git("show :f.txt");
  // Git's run starts again from an index without f.txt, as apply_lines found it.
  repo.git("rm -q --cached -f f.txt");
  repo.write(".git/partial.diff",
             "diff --git a/f.txt b/f.txt\nnew file mode 100644\n--- /dev/null\n+++ b/f.txt\n@@ -0,0 +1,2 @@\n+a\n+c\n");
  repo.git("apply --cached .git/partial.diff");
  EXPECT_EQ(selvane_index, repo.git("show :f.txt"));
  // Staging never touches the working file, which keeps "b".
  EXPECT_EQ(repo.read("f.txt"), "a\nb\nc\n");
}

TEST(LineStaging, UnstagingLinesOfAStagedRenameKeepsTheRename) {
  TestRepo repo;
  repo.commit_file("f.txt", kBase, "base");
  repo.git("mv f.txt g.txt");
  repo.write("g.txt", kEdited);
  repo.git("add g.txt");
  const auto snapshot = load_snapshot(repo.root(), vanto_ui::format::relative);
  ASSERT_TRUE(snapshot);
  const FileDiff* shown = snapshot->diff_for("g.txt", true);
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->hunks.size(), 1u);
  // Indices 5 and 6 are "-five" and "+FIVE", so only that change leaves the index while TWO and
  // seven stay staged.
  ASSERT_TRUE(apply_lines(repo.root(), "g.txt", 0, {5, 6}, LineAction::Unstage, hunk_digest(*shown, 0)));
  EXPECT_EQ(repo.git("show :g.txt"), "one\nTWO\nthree\nfour\nfive\nsix\nseven\n");
  const std::string status = repo.git("diff --cached -M --name-status");
  // The index still holds g.txt whose content is close enough to the committed f.txt for git to
  // pair them as a rename.
  EXPECT_TRUE(status.starts_with("R") && status.ends_with("\tf.txt\tg.txt\n")) << status;
}

TEST(LineStaging, ADiscardIsRefusedWhereTheFileIsConvertedOnItsWayIntoGit) {
  TestRepo repo;
  // With eol=crlf the CRLF working file is turned into LF on its way into git, so the diff's lines
  // are not the file's bytes.
  repo.commit_file(".gitattributes", "*.txt text eol=crlf\n", "attributes");
  repo.commit_file("f.txt", kBase, "base");
  repo.write("f.txt", "one\r\nTWO\r\nthree\r\nfour\r\nfive\r\nsix\r\n");
  const FileDiff shown = shown_diff(repo, false);
  ASSERT_EQ(shown.hunks.size(), 1u);
  // Indices 1 and 2 are "-two" and "+TWO", printed as "2-3" in the message.
  const Status refused = apply_lines(repo.root(), "f.txt", 0, {1, 2}, LineAction::Discard, hunk_digest(shown, 0));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().outermost(),
            "git discard lines 2-3 of hunk 0 of f.txt: the file is converted on its way into git (by a filter "
            "driver, line endings or ident: see its attributes and core.autocrlf); discard the hunk or the file "
            "instead");
  // The refusal leaves the working file byte for byte as it was.
  EXPECT_EQ(repo.read("f.txt"), "one\r\nTWO\r\nthree\r\nfour\r\nfive\r\nsix\r\n");
  // A nonzero exit means the ref is absent: no discard record was saved for the refused discard.
  EXPECT_NE(repo.try_git("rev-parse -q --verify refs/selvane/discarded").status, 0);
  // Staging reads the converted content, as git does, and is exact.
  ASSERT_TRUE(apply_lines(repo.root(), "f.txt", 0, {1, 2}, LineAction::Stage, hunk_digest(shown, 0)));
  // The index gets the LF text with only TWO changed, matching git's converted view of the file.
  EXPECT_EQ(repo.git("show :f.txt"), "one\nTWO\nthree\nfour\nfive\nsix\n");
}
