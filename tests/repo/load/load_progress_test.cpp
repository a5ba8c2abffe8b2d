// The steps a load marks while it runs: each one it goes through, none left
// marked when it ends, and the words a notice uses for those still running.
#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "fixture.h"
#include "repo/load/load_progress.h"
#include "repo/load/snapshot_reader.h"

using namespace selvane;

TEST(LoadProgress, ALoadMarksEachStepItRunsAndEndsWithNoneRunning) {
  using S = LoadStep;
  const struct {
    const char* name;
    const char* config;
    std::set<LoadStep> steps;
  } cases[] = {
      {"our own walk for the untracked files",
       "core.ignorecase false",
       {S::References, S::ObjectCheck, S::UntrackedWalk, S::Status, S::WorktreeDiffs, S::StagedDiffs, S::History,
        S::Branches, S::Tags, S::Stashes, S::Remotes}},
      // libgit2's status list finds the untracked files itself.
      {"names without case",
       "core.ignorecase true",
       {S::References, S::ObjectCheck, S::UntrackedWalk, S::WorktreeDiffs, S::StagedDiffs, S::History, S::Branches,
        S::Tags, S::Stashes, S::Remotes}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    repo.write("a.txt", "b\n");
    repo.write("new.txt", "n\n");
    repo.git(std::string("config ") + c.config);
    LoadProgress progress;
    std::mutex mutex;
    std::set<LoadStep> seen;
    // The callback takes a lock, so that steps running at the same time cannot race on the set.
    progress.on_enter = [&](LoadStep step) {
      const std::lock_guard lock(mutex);
      seen.insert(step);
    };
    SnapshotReader reader(repo.root());
    // If the set of steps is wrong or a step is still marked afterwards, the run fails, because
    // every step entered must also be left by the end of the load.
    ASSERT_TRUE(reader.load({}, &progress));
    EXPECT_EQ(seen, c.steps);
    EXPECT_TRUE(progress.running().empty());
    EXPECT_EQ(progress.running_text(), "");
  }
}

// Each Step marks its step while it lives and unmarks it when destroyed. running_text lists the
// running steps in a fixed order, whatever order they were entered in, and joins them with commas
// and a final "and".
TEST(LoadProgress, NamesTheStepsRunningInOrder) {
  LoadProgress progress;
  const LoadProgress::Step history(&progress, LoadStep::History);
  EXPECT_EQ(progress.running_text(), "walking the history");
  {
    const LoadProgress::Step walk(&progress, LoadStep::UntrackedWalk);
    EXPECT_EQ(progress.running_text(), "listing untracked files and walking the history");
    const LoadProgress::Step staged(&progress, LoadStep::StagedDiffs);
    EXPECT_EQ(progress.running_text(), "listing untracked files, reading the staged diffs and walking the history");
  }
  EXPECT_EQ(progress.running_text(), "walking the history");
  // A Step given no progress marks nothing, and moving it on with then() marks nothing either.
  LoadProgress::Step nowhere(nullptr, LoadStep::Tags);  // no progress to mark
  nowhere.then(LoadStep::Remotes);
  EXPECT_EQ(progress.running(), std::vector<LoadStep>{LoadStep::History});
  {
    LoadProgress::Step next(&progress, LoadStep::References);
    // then() replaces the Step's own entry, so References is no longer running and Tags is, until
    // the scope ends.
    next.then(LoadStep::Tags);
    EXPECT_EQ(progress.running(), (std::vector<LoadStep>{LoadStep::History, LoadStep::Tags}));
  }
  EXPECT_EQ(progress.running(), std::vector<LoadStep>{LoadStep::History});
}
