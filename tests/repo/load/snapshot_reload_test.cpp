// The reload after an operation keeps the history and the references when
// none of them moved; whatever it keeps, it must equal a full load.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "fixture.h"
#include "snapshot_print.h"
#include "repo/ops/local_ops.h"
#include "repo/snapshot.h"
#include "repo/load/snapshot_reader.h"
#include "toolkit/format.h"

using namespace selvane;
using test::TestRepo;

namespace {

// A load from scratch, which every reload is compared with. It uses the same relative date
// formatter as the reloads, so the dates compare equal.
RepoSnapshot full(const std::string& root) { return *load_snapshot(root, vanto_ui::format::relative); }

}  // namespace

// Three seeded runs of 30 random steps. After each step, a reload from the previously shown
// snapshot must equal a full load. The results of the operations are discarded: only the agreement
// of the two loads is checked.
TEST(SnapshotReload, EqualsAFullLoadAfterEveryStepOfRandomSequences) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    TestRepo repo;
    const std::vector<std::string> files = {"a.txt", "b.txt", "dir/c.txt", "d.txt"};
    for (const auto& f : files) repo.write(f, "one\ntwo\nthree\n");
    repo.git("add -A");
    repo.git("commit -q -m base");
    // A fixed seed makes each sequence repeatable, and the seed and step are printed on failure.
    std::mt19937 random(seed);
    RepoSnapshot shown = full(repo.root());
    int commits = 0;
    for (int step = 0; step < 30; ++step) {
      const std::string& f = files[random() % files.size()];
      switch (random() % 9) {
        case 0: repo.write(f, "edited " + std::to_string(step) + "\n"); break;
        case 1: (void)stage_path(repo.root(), f); break;
        case 2: (void)unstage_path(repo.root(), f); break;
        case 3: (void)discard_path(repo.root(), f); break;
        // `step % 3` limits the new files to three names, so the same untracked files are written
        // again and again rather than piling up.
        case 4: repo.write("new" + std::to_string(step % 3) + ".txt", "x\n"); break;
        case 5: (void)stage_all(repo.root()); break;
        case 6: (void)commit(repo.root(), "step " + std::to_string(++commits)); break;
        case 7: (void)create_branch(repo.root(), "b" + std::to_string(step), std::nullopt, AfterCreate::Stay); break;
        case 8: (void)save_stash(repo.root(), "stash " + std::to_string(step)); break;
      }
      auto reloaded = reload_snapshot(repo.root(), shown, vanto_ui::format::relative);
      ASSERT_TRUE(reloaded);
      const RepoSnapshot expected = full(repo.root());
      ASSERT_EQ(*reloaded, expected) << "seed " << seed << ", step " << step;
      // The next reload starts from this reloaded snapshot, not from a full load, so a wrong kept
      // part would carry forward and show up at a later step.
      shown = std::move(*reloaded);
    }
  }
}

// A reload after a change to the index alone keeps the history and the references. Any move of a
// reference makes the reload read them again.
TEST(SnapshotReload, KeepsTheReferencePartsOnlyWhileNoReferenceMoves) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("a.txt", "b\n");
  const RepoSnapshot before = full(repo.root());
  // A planted difference in a kept part shows which parts a reload kept.
  RepoSnapshot marked = before;
  // The planted summary and the invented tag are absent from the repository, so they survive only
  // if the reload kept those parts.
  marked.commits[0].summary = "kept";
  marked.tags.push_back({"kept", "0000000", std::nullopt});
  ASSERT_TRUE(stage_path(repo.root(), "a.txt"));
  auto kept = reload_snapshot(repo.root(), marked, vanto_ui::format::relative);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->commits[0].summary, "kept");
  // The staged row appears, so the index part was read again even though the history was kept.
  EXPECT_EQ(kept->staged.size(), 1u);
  // Every kind of reference move reads them again: a commit, a new tag
  // (outside the program), a branch, a stash.
  const std::vector<std::string> moves = {"commit -q -m second", "tag t1", "branch topic", "stash -q"};
  // Every pass reloads from the same marked snapshot, whose references predate each move, so each
  // move is compared against those stale references.
  for (const auto& move : moves) {
    // A fresh change each pass leaves the commit and stash moves something to record.
    repo.write("a.txt", "c " + move + "\n");
    repo.git("add a.txt");
    repo.git(move);
    auto again = reload_snapshot(repo.root(), marked, vanto_ui::format::relative);
    ASSERT_TRUE(again);
    EXPECT_NE(again->commits[0].summary, "kept") << move;
    EXPECT_EQ(*again, full(repo.root())) << move;
  }
}

namespace {

// Thirty lines of file `owner`; `edit` 1 changes line 3, 2 changes lines 3
// and 25 (two hunks), 3 is unrelated text.
std::string lines_of(int owner, int edit) {
  std::string s;
  for (int line = 1; line <= 30; ++line) {
    if (edit == 3)
      s += "other " + std::to_string(owner * 100 + line) + "\n";
    else if ((edit >= 1 && line == 3) || (edit == 2 && line == 25))
      s += "edited line " + std::to_string(line) + "\n";
    else
      s += "file " + std::to_string(owner) + " line " + std::to_string(line) + "\n";
  }
  return s;
}

// With two names a lossy conversion would make one: a Latin-1 byte, and
// UTF-8 with a real U+FFFD.
const std::vector<std::string> kPaths = {"a.txt",   "b.txt",   "caf\xe9.txt", "caf\xef\xbf\xbd.txt",
                                         "d/c.txt", "d/e.txt", "n/new.txt",   "z.txt"};

// A change made outside the program (the window reads it all again).
void outside_change(const TestRepo& repo, std::mt19937& rng) {
  // f and g are drawn independently and may be the same path.
  const std::string f = kPaths[rng() % kPaths.size()], g = kPaths[rng() % kPaths.size()];
  // Seven cases, two of them a plain write, so a rewrite of a file is twice as likely as each
  // other change.
  switch (rng() % 7) {
    case 0:
    // Owner 0 to 5 and edit 0 to 3 give contents that may or may not equal another file's.
    case 1: repo.write(f, lines_of(static_cast<int>(rng() % 6), static_cast<int>(rng() % 4))); break;
    // The tracked files under d/ become reachable only through a link into .git, whose target
    // holds c.txt alone.
    case 6:
      // The folder d/ becomes a link to one with files of the same names.
      test::run_shell("cd " + test::sh_quote(repo.root()) +
                      " && mkdir -p .git/outside && echo outside > .git/outside/c.txt && rm -rf d && "
                      "ln -s .git/outside d");
      break;
    // try_git is used because the path may be untracked, absent or already removed; a failed git
    // command simply changes nothing.
    case 2: (void)repo.try_git("rm -q -f --cached -- " + test::sh_quote(f)); break;
    case 3: (void)repo.try_git("mv -- " + test::sh_quote(f) + " " + test::sh_quote(g)); break;
    // `-f` tolerates a path that is already gone.
    case 4: test::run_shell("rm -f " + test::sh_quote(repo.root() + "/" + f)); break;
    case 5: (void)repo.try_git("add -A -- " + test::sh_quote(f)); break;
  }
}

// Area 0 is a staged row, 1 an unstaged row and 2 an untracked row, as rows_of fills them.
struct Row {
  uint8_t area;
  FileChange change;
};

// Lists the rows in the order staged, unstaged, untracked.
std::vector<Row> rows_of(const RepoSnapshot& s) {
  std::vector<Row> rows;
  for (const auto& c : s.staged) rows.push_back({0, c});
  for (const auto& c : s.unstaged) rows.push_back({1, c});
  for (const auto& c : s.untracked) rows.push_back({2, c});
  return rows;
}

// One operation of the window on one row, as its wrapper runs it; returns
// what it did, for the failure message.
std::string operate(const std::string& root, const RepoSnapshot& shown, const Row& row, std::mt19937& rng) {
  const std::string& path = row.change.path;
  // Staged rows look up the staged diff; unstaged and untracked rows look up the other one.
  const FileDiff* diff = shown.diff_for(path, row.area == 0);
  const size_t hunks = diff ? diff->hunks.size() : 0;
  // Of four draws, two go to hunk operations, one toggles the whole path and one discards or
  // unstages.
  switch (rng() % 4) {
    // A staged row is unstaged; an unstaged or untracked row is staged.
    case 0: (void)(row.area == 0 ? unstage_path(root, path) : stage_path(root, path)); return "stage/unstage " + path;
    case 1:
      // Only rows outside the staged area are discarded; a staged row is unstaged instead.
      if (row.area != 0) {
        (void)discard_path(root, path);
        return "discard " + path;
      }
      (void)unstage_path(root, path);
      return "unstage " + path;
    default: {
      // With no diff shown there is no hunk to pick, so the whole path is toggled.
      if (hunks == 0) {
        (void)(row.area == 0 ? unstage_path(root, path) : stage_path(root, path));
        return "stage/unstage " + path;
      }
      const size_t hunk = rng() % hunks;
      // Only an unstaged row may have a hunk discarded, half the time. Otherwise the hunk moves in
      // the direction its area implies, so an untracked row's hunk is staged.
      if (row.area == 1 && rng() % 2 == 0) {
        (void)discard_hunk(root, path, hunk);
        return "discard hunk " + std::to_string(hunk) + " of " + path;
      }
      (void)apply_hunk(root, path, hunk, row.area == 0 ? HunkDirection::Unstage : HunkDirection::Stage);
      return "stage/unstage hunk " + std::to_string(hunk) + " of " + path;
    }
  }
}

}  // namespace

// Eight seeds of 40 steps each. An operation made through the window is followed by a reload of
// just its paths; a change made outside is followed by a general reload. Both must equal a full
// load.
TEST(SnapshotReload, PathReloadEqualsAFullLoadAfterEveryOperationOfRandomSequences) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    TestRepo repo;
    // Every path but the last, z.txt, is written, so z.txt starts absent and can appear only
    // through an outside change.
    for (size_t i = 0; i + 1 < kPaths.size(); ++i) repo.write(kPaths[i], lines_of(static_cast<int>(i), 0));
    repo.git("add -A");
    repo.git("commit -q -m base");
    std::mt19937 rng(seed);
    SnapshotReader reader(repo.root());
    RepoSnapshot shown = *reader.load(vanto_ui::format::relative);
    for (int step = 0; step < 40; ++step) {
      const auto rows = rows_of(shown);
      // With no row to act on, or one time in three, the step is an outside change instead.
      if (rows.empty() || rng() % 3 == 0) {
        outside_change(repo, rng);
        auto again = reader.reload(shown, vanto_ui::format::relative);
        ASSERT_TRUE(again);
        ASSERT_EQ(*again, full(repo.root())) << "seed " << seed << ", step " << step << " (outside)";
        shown = std::move(*again);
        continue;
      }
      const Row& row = rows[rng() % rows.size()];
      const std::string did = operate(repo.root(), shown, row, rng);
      std::vector<std::string> paths = {row.change.path};
      // A renamed row passes its old path too, so both ends of the rename are read again.
      if (row.change.old_path) paths.push_back(*row.change.old_path);
      auto again = reader.reload_paths(shown, paths, vanto_ui::format::relative);
      ASSERT_TRUE(again);
      ASSERT_EQ(*again, full(repo.root())) << "seed " << seed << ", step " << step << ": " << did;
      shown = std::move(*again);
    }
  }
}

// Checks that a path reload rereads only the paths it was given, except when a staged change could
// pair with one elsewhere as a rename.
TEST(SnapshotReload, APathReloadReadsOnlyThePathsUnlessARenameCouldPair) {
  TestRepo repo;
  repo.write("a.txt", lines_of(1, 0));
  repo.write("b.txt", lines_of(2, 0));
  repo.write("gone.txt", lines_of(3, 0));
  repo.git("add -A");
  repo.git("commit -q -m base");
  repo.write("a.txt", lines_of(1, 1));
  repo.write("b.txt", lines_of(2, 1));
  SnapshotReader reader(repo.root());
  RepoSnapshot shown = *reader.load(vanto_ui::format::relative);
  ASSERT_EQ(shown.unstaged.size(), 2u);
  // A planted count on b.txt shows whether its row was read again.
  RepoSnapshot marked = shown;
  // b.txt gets an added count it cannot have; the count survives only if b.txt's row was not read
  // again.
  marked.unstaged[1].added = 999;
  ASSERT_TRUE(stage_path(repo.root(), "a.txt"));
  // Only a.txt was staged and only a.txt is named, so b.txt's row must keep the planted 999.
  auto staged = reader.reload_paths(marked, {"a.txt"}, vanto_ui::format::relative);
  ASSERT_TRUE(staged);
  ASSERT_EQ(staged->unstaged.size(), 1u);
  EXPECT_EQ(staged->unstaged[0].added, 999u);
  ASSERT_EQ(staged->staged.size(), 1u);
  EXPECT_EQ(staged->staged[0].path, "a.txt");
  // The diffs must still equal those of a full load after the partial read.
  EXPECT_EQ(staged->diffs, full(repo.root()).diffs);

  // A name that is not UTF-8 is read again by name too, and its twin shown
  // with the same U+FFFD is not.
  const std::string latin = "caf\xe9.txt", replacement = "caf\xef\xbf\xbd.txt";
  repo.write(latin, lines_of(4, 0));
  repo.write(replacement, lines_of(5, 0));
  shown = *reader.reload(shown, vanto_ui::format::relative);
  marked = shown;
  // Every untracked row is marked, so a row read again shows a real count instead of 999.
  for (auto& c : marked.untracked) c.added = 999;
  ASSERT_TRUE(stage_path(repo.root(), latin));
  // Only the non-UTF-8 name is named: its twin, the UTF-8 name with a real U+FFFD, must keep its
  // planted count.
  auto by_name = reader.reload_paths(marked, {latin}, vanto_ui::format::relative);
  ASSERT_TRUE(by_name);
  ASSERT_EQ(by_name->untracked.size(), 1u);
  EXPECT_EQ(by_name->untracked[0].path, replacement);
  EXPECT_EQ(by_name->untracked[0].added, 999u);
  // a.txt was staged earlier, so the newly staged name is second.
  ASSERT_EQ(by_name->staged.size(), 2u);
  EXPECT_EQ(by_name->staged[1].path, latin);
  EXPECT_EQ(by_name->diffs, full(repo.root()).diffs);

  // A staged deletion elsewhere and a new file staged here may be one
  // rename: everything is read again, and the rename is shown as git shows it.
  repo.git("rm -q gone.txt");
  repo.write("moved.txt", lines_of(3, 0));
  shown = *reader.reload(shown, vanto_ui::format::relative);
  marked = shown;
  // The marks on the unstaged rows vanish only if the whole snapshot is read again, as the
  // full-load comparison checks.
  for (auto& c : marked.unstaged) c.added = 999;
  ASSERT_TRUE(stage_path(repo.root(), "moved.txt"));
  auto paired = reader.reload_paths(marked, {"moved.txt"}, vanto_ui::format::relative);
  ASSERT_TRUE(paired);
  EXPECT_EQ(*paired, full(repo.root()));
  EXPECT_TRUE(std::any_of(paired->staged.begin(), paired->staged.end(),
                          [](const FileChange& c) { return c.kind == ChangeKind::Renamed && c.path == "moved.txt"; }));
}

// A single reader is kept across changes made by the git command line: a reload must see the new
// user name, the new remote and the changed index, and a later load the new commit and the
// annotated tag's message.
TEST(SnapshotReload, AKeptHandleSeesConfigurationIndexAndReferencesChangedOutside) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  SnapshotReader reader(repo.root());
  RepoSnapshot shown = *reader.load(vanto_ui::format::relative);
  repo.git("config user.name Changed");
  repo.git("remote add origin https://example.com/r.git");
  repo.write("a.txt", "b\n");
  repo.git("add a.txt");
  auto again = reader.reload(shown, vanto_ui::format::relative);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, full(repo.root()));
  EXPECT_EQ(again->user_name, "Changed");
  EXPECT_EQ(again->remotes.size(), 1u);
  repo.git("commit -q -m second");
  repo.git("tag -a v1 -m 'the message'");
  // A load with the kept reader, rather than a reload, must still see the commit and tag made
  // outside.
  auto loaded = reader.load(vanto_ui::format::relative);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, full(repo.root()));
  ASSERT_EQ(loaded->tags.size(), 1u);
  EXPECT_EQ(loaded->tags[0].message, "the message");
}
