// The reload after an operation keeps the history and the references when
// none of them moved; whatever it keeps, it must equal a full load.

#include <gtest/gtest.h>

#include <random>

#include "fixture.h"
#include "repo/local_ops.h"
#include "repo/snapshot.h"
#include "toolkit/format.h"

using namespace selvane;
using test::TestRepo;

namespace {

RepoSnapshot full(const std::string& root) { return *load_snapshot(root, vanto_ui::format::relative); }

}  // namespace

TEST(SnapshotReload, EqualsAFullLoadAfterEveryStepOfRandomSequences) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    TestRepo repo;
    const std::vector<std::string> files = {"a.txt", "b.txt", "dir/c.txt", "d.txt"};
    for (const auto& f : files) repo.write(f, "one\ntwo\nthree\n");
    repo.git("add -A");
    repo.git("commit -q -m base");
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
      shown = std::move(*reloaded);
    }
  }
}

TEST(SnapshotReload, KeepsTheReferencePartsOnlyWhileNoReferenceMoves) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("a.txt", "b\n");
  const RepoSnapshot before = full(repo.root());
  // A planted difference in a kept part shows which parts a reload kept.
  RepoSnapshot marked = before;
  marked.commits[0].summary = "kept";
  marked.tags.push_back({"kept", "0000000", std::nullopt});
  ASSERT_TRUE(stage_path(repo.root(), "a.txt"));
  auto kept = reload_snapshot(repo.root(), marked, vanto_ui::format::relative);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->commits[0].summary, "kept");
  EXPECT_EQ(kept->staged.size(), 1u);
  // Every kind of reference move reads them again: a commit, a new tag
  // (outside the program), a branch, a stash.
  const std::vector<std::string> moves = {"commit -q -m second", "tag t1", "branch topic", "stash -q"};
  for (const auto& move : moves) {
    repo.write("a.txt", "c " + move + "\n");
    repo.git("add a.txt");
    repo.git(move);
    auto again = reload_snapshot(repo.root(), marked, vanto_ui::format::relative);
    ASSERT_TRUE(again);
    EXPECT_NE(again->commits[0].summary, "kept") << move;
    EXPECT_EQ(*again, full(repo.root())) << move;
  }
}
