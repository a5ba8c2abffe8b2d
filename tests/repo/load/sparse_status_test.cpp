// Sparse checkouts, skip-worktree and assume-unchanged entries: the change
// lists, counts and diffs are what `git status --porcelain=v2 -z` and
// `git diff` say of the same tree, read by Selvane first (git rewrites the
// index as it reads a sparse checkout). Indexes libgit2 cannot read (split,
// sparse) make the load say why and what fixes it, and leave the index as
// it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "agreement.h"
#include "fixture.h"
#include "repo/diff/diff_collect.h"
#include "repo/git/unreadable_index.h"
#include "repo/load/snapshot_reader.h"
#include "repo/snapshot.h"
#include "toolkit/format.h"

using namespace selvane;
using test::TestRepo;

namespace {

// "XY path" for each tracked change and "?? path" for each untracked file,
// from `git status --porcelain=v2 -z`, in git's order.
std::vector<std::string> git_status_lines(const TestRepo& r) {
  std::vector<std::string> out;
  const std::string z = r.git("status --porcelain=v2 -z --untracked-files=all");
  for (size_t at = 0; at < z.size();) {
    const size_t end = z.find('\0', at);
    const std::string rec = z.substr(at, end - at);
    at = end + 1;
    if (rec.starts_with("? "))
      out.push_back("?? " + rec.substr(2));
    else if (rec.starts_with("1 ")) {
      // 1 XY sub mH mI mW hH hI path
      size_t path = 0;
      for (int field = 0; field < 8; ++field) path = rec.find(' ', path) + 1;
      out.push_back(rec.substr(2, 2) + " " + rec.substr(path));
    }
  }
  return out;
}

// in/ (two files) and out/ (two files, one in out/deep/), top.txt, committed.
void three_folders(TestRepo& r) {
  r.write("in/i1.txt", "in one\n");
  r.write("in/i2.txt", "in two\n");
  r.write("out/o1.txt", "out one\nline\n");
  r.write("out/deep/o2.txt", "out two\n");
  r.write("top.txt", "top\n");
  r.git("add -A");
  r.git("commit -q -m base");
}

// A cone checkout of in/: out/ is gone from the working tree, its entries
// skip-worktree.
void cone_of_in(TestRepo& r) {
  three_folders(r);
  r.git("sparse-checkout set in");
}

struct Row {
  const char* name;
  std::function<void(TestRepo&)> build;
  std::vector<std::string> git_lists;  // what git lists, a check on the scenario itself
};

const Row kRows[] = {
    {"cone: files outside are absent, edits and new files inside and outside listed",
     [](TestRepo& r) {
       cone_of_in(r);
       r.write("in/i1.txt", "in one edited\n");
       r.write("top.txt", "top edited\n");
       r.write("out/new.txt", "untracked outside the cone\n");
       r.write("in/new.txt", "untracked inside\n");
     },
     {".M in/i1.txt", ".M top.txt", "?? in/new.txt", "?? out/new.txt"}},
    {"cone: a file outside put back edited is compared again",
     [](TestRepo& r) {
       cone_of_in(r);
       // Still marked skip-worktree on disk: git clears the mark as it reads.
       r.write("out/o1.txt", "out one\nedited\n");
       ASSERT_EQ(r.git("-c sparse.expectFilesOutsideOfPatterns=true ls-files -t out/o1.txt"), "S out/o1.txt\n");
     },
     {".M out/o1.txt"}},
    {"cone: a file outside put back unchanged is not listed",
     [](TestRepo& r) {
       cone_of_in(r);
       r.write("out/deep/o2.txt", "out two\n");
     },
     {}},
    {"cone: files outside expected (sparse.expectFilesOutsideOfPatterns)",
     [](TestRepo& r) {
       cone_of_in(r);
       r.git("config sparse.expectFilesOutsideOfPatterns true");
       r.write("out/o1.txt", "out one\nedited\n");
     },
     {}},
    {"non-cone patterns",
     [](TestRepo& r) {
       three_folders(r);
       r.git("sparse-checkout set --no-cone '/*' '!/out/'");
       r.write("top.txt", "top edited\n");
     },
     {".M top.txt"}},
    {"skip-worktree: edited and deleted files are not listed, others are",
     [](TestRepo& r) {
       three_folders(r);
       r.git("update-index --skip-worktree in/i1.txt out/o1.txt");
       r.write("in/i1.txt", "edited under skip-worktree\n");
       std::filesystem::remove(r.root() + "/out/o1.txt");
       r.write("in/i2.txt", "edited\n");
     },
     {".M in/i2.txt"}},
    {"skip-worktree: a staged change stays listed, the missing file does not",
     [](TestRepo& r) {
       three_folders(r);
       r.write("top.txt", "staged\n");
       r.git("add top.txt");
       r.git("update-index --skip-worktree top.txt");
       std::filesystem::remove(r.root() + "/top.txt");
     },
     {"M. top.txt"}},
    {"assume-unchanged: edited and deleted files are not listed",
     [](TestRepo& r) {
       three_folders(r);
       r.git("update-index --assume-unchanged in/i1.txt top.txt");
       r.write("in/i1.txt", "edited under assume-unchanged, longer\n");
       std::filesystem::remove(r.root() + "/top.txt");
       r.write("out/o1.txt", "edited\n");
     },
     {".M out/o1.txt"}},
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class SparseStatus : public ::testing::TestWithParam<Row> {};

TEST_P(SparseStatus, ListsAreGitStatus) {
  const Row& row = GetParam();
  TestRepo repo;
  row.build(repo);
  if (HasFatalFailure()) return;
  const auto first = load_snapshot(repo.root(), vanto_ui::format::relative);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->load_error, "");
  // Selvane reads first: git clears skip-worktree marks of files that are
  // back as it reads, and writes that with its next index write.
  test::expect_lists_agree(repo.root());
  EXPECT_EQ(git_status_lines(repo), row.git_lists);

  // Every listed working-tree change has its diff read with the load, and
  // reads the same on its own (as when a long list is shown).
  for (const auto& c : first->unstaged) {
    const FileDiff* loaded = first->diff_for(c.path, false);
    ASSERT_NE(loaded, nullptr) << c.path;
    auto alone = read_file_diff(repo.root(), {c.path, false}, c.kind);
    ASSERT_TRUE(alone && *alone) << c.path;
    EXPECT_EQ((*alone)->diff.hunks.size(), loaded->hunks.size()) << c.path;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, SparseStatus, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return test::param_name(info.param.name); });

// Reading again after an operation on one path keeps to git's lists too.
TEST(SparseStatusReload, ReadByPathAgreesWithGit) {
  TestRepo repo;
  cone_of_in(repo);
  repo.write("in/i1.txt", "edited\n");
  SnapshotReader reader(repo.root());
  const auto shown = reader.load(vanto_ui::format::relative);
  ASSERT_TRUE(shown);
  repo.write("in/i2.txt", "edited too\n");
  repo.write("out/o1.txt", "back and edited\n");
  const auto again = reader.reload_paths(*shown, {"in/i2.txt", "out/o1.txt"}, vanto_ui::format::relative);
  ASSERT_TRUE(again);
  std::vector<std::string> mine;
  for (const auto& c : again->unstaged) mine.push_back(c.path);
  EXPECT_EQ(mine, (std::vector<std::string>{"in/i1.txt", "in/i2.txt", "out/o1.txt"}));
  EXPECT_EQ(git_status_lines(repo), (std::vector<std::string>{".M in/i1.txt", ".M in/i2.txt", ".M out/o1.txt"}));
}

// A cone that leaves out more files than a load reads diffs for: none of
// them is a change, so the edit inside still has its diff read with the load.
TEST(SparseStatusBound, SkippedFilesDoNotCountTowardsTheDiffBound) {
  TestRepo repo;
  for (size_t i = 0; i <= kMostDiffsReadAtLoad; ++i) repo.write("out/f" + std::to_string(i), "x\n");
  repo.write("in/a.txt", "a\n");
  repo.git("add -A");
  repo.git("commit -q -m base");
  repo.git("sparse-checkout set in");
  repo.write("in/a.txt", "b\n");
  const auto snap = load_snapshot(repo.root(), vanto_ui::format::relative);
  ASSERT_TRUE(snap);
  ASSERT_EQ(snap->unstaged.size(), 1u);
  EXPECT_FALSE(snap->diffs_when_shown[size_t(ChangeArea::Unstaged)]);
  EXPECT_NE(snap->diff_for("in/a.txt", false), nullptr);
}

// Index forms libgit2 cannot read: the load shows why and the fix, lists
// nothing, and leaves the index as it was; git itself reads it, and after the
// named fix both agree again.
struct Unreadable {
  const char* name;
  std::function<void(TestRepo&)> make;
  const char* reason;
};

// The command a refusal names, between its backquotes.
std::string named_fix(const std::string& reason) {
  const size_t open = reason.find('`');
  return reason.substr(open + 1, reason.find('`', open + 1) - open - 1);
}

const Unreadable kUnreadable[] = {
    {"split by the setting",
     [](TestRepo& r) {
       r.git("config core.splitIndex true");
       r.git("update-index --split-index");
     },
     kSplitIndexRefusal},
    {"split by update-index alone", [](TestRepo& r) { r.git("update-index --split-index"); }, kSplitIndexRefusal},
    {"split setting, index not split yet", [](TestRepo& r) { r.git("config core.splitIndex true"); },
     kSplitIndexRefusal},
    {"sparse index", [](TestRepo& r) { r.git("sparse-checkout set --sparse-index in"); }, kSparseIndexRefusal},
    {"sparse index left after the setting was turned off",
     [](TestRepo& r) {
       r.git("sparse-checkout set --sparse-index in");
       r.git("config --worktree index.sparse false");
     },
     kSparseIndexRefusal},
};

void PrintTo(const Unreadable& c, std::ostream* out) { *out << c.name; }

class UnreadableIndex : public ::testing::TestWithParam<Unreadable> {};

TEST_P(UnreadableIndex, LoadSaysWhyAndWritesNothing) {
  const Unreadable& c = GetParam();
  TestRepo repo;
  three_folders(repo);
  repo.write("in/i1.txt", "staged\n");
  repo.git("add in/i1.txt");
  c.make(repo);
  repo.write("in/i2.txt", "edited\n");
  const std::string index_before = repo.read(".git/index");

  SnapshotReader reader(repo.root());
  const auto snap = reader.load(vanto_ui::format::relative);
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->load_error, c.reason);
  EXPECT_TRUE(snap->staged.empty() && snap->unstaged.empty() && snap->untracked.empty());
  EXPECT_EQ(snap->head_label, "main");
  // A reload on the same reader, whole or by path, says the same.
  const auto again = reader.reload(*snap, vanto_ui::format::relative);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->load_error, c.reason);
  EXPECT_EQ(repo.read(".git/index"), index_before);

  // The snapshot tool prints the reason as the load's error.
  const auto printed = test::run_shell(std::string(SELVANE_SNAPSHOT_TOOL) + " " + test::sh_quote(repo.root()));
  EXPECT_NE(printed.out.find("Selvane cannot read it"), std::string::npos) << printed.out;

  // git reads it, and the fix the reason names makes Selvane read it too.
  EXPECT_EQ(git_status_lines(repo), (std::vector<std::string>{"M. in/i1.txt", ".M in/i2.txt"}));
  const auto fix = test::run_shell("cd " + test::sh_quote(repo.root()) + " && " + named_fix(c.reason));
  ASSERT_EQ(fix.status, 0) << named_fix(c.reason);
  const auto fixed = reader.reload(*again, vanto_ui::format::relative);
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->load_error, "");
  test::expect_lists_agree(repo.root());
}

INSTANTIATE_TEST_SUITE_P(Forms, UnreadableIndex, ::testing::ValuesIn(kUnreadable),
                         [](const auto& info) { return test::param_name(info.param.name); });

}  // namespace
