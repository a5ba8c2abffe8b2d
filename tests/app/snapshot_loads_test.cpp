// The reads behind the window on their own: what each ended read is handed
// over as, and when a reload may keep rows of the snapshot shown.

#include <gtest/gtest.h>

#include "app/snapshot_loads.h"
#include "app_fixture.h"

using namespace selvane;
using namespace selvane::app;
using namespace std::chrono_literals;

namespace {
constexpr auto kForever = SnapshotLoads::Clock::duration::max();
}

TEST(SnapshotLoads, EachReadIsHandedOverOnceWithWhatItWasFor) {
  test::TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  test::TempDir nothing;
  const auto loaded = load_snapshot(repo.root(), vanto_ui::format::relative);
  ASSERT_TRUE(loaded);
  const struct {
    const char* name;
    SnapshotLoads::Purpose purpose;
    bool a_repository;
  } cases[] = {
      {"first read", SnapshotLoads::Purpose::Start, true},
      {"opened by the user", SnapshotLoads::Purpose::Open, true},
      {"no repository there", SnapshotLoads::Purpose::Open, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SnapshotLoads loads;
    const std::string path = c.a_repository ? repo.root() : nothing.path();
    loads.open(c.purpose, path);
    EXPECT_TRUE(loads.running());
    auto ended = loads.settle(kForever);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(loads.running());
    EXPECT_EQ(ended->how, SnapshotLoads::How::Read);
    EXPECT_EQ(ended->purpose, c.purpose);
    EXPECT_EQ(ended->path, path);
    if (c.a_repository)
      EXPECT_EQ(ended->fresh, loaded);
    else
      EXPECT_FALSE(ended->fresh);
    EXPECT_FALSE(loads.settle(kForever));  // handed over once
  }
}

// After a first read given up, the window has the root but nothing read: the
// next whole read that ends must open the repository, not merely replace rows.
TEST(SnapshotLoads, AGivenUpFirstReadIsFinishedByTheNextWholeRead) {
  test::TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  for (const bool finish_later : {true, false}) {
    SCOPED_TRACE(finish_later ? "finish later" : "plain reload");
    test::HeldReads reads;  // outlives the loads: a given-up read still ends
    SnapshotLoads loads;
    loads.deadline = 100ms;
    reads.hold(loads);
    loads.open(SnapshotLoads::Purpose::Start, repo.root());
    auto given_up = loads.settle(kForever);
    ASSERT_TRUE(given_up);
    EXPECT_EQ(given_up->how, SnapshotLoads::How::GivenUp);
    EXPECT_EQ(given_up->purpose, SnapshotLoads::Purpose::Start);
    EXPECT_FALSE(given_up->fresh);
    EXPECT_FALSE(loads.running());

    loads.wrap_read = [](LoadJob::Work work) { return work; };
    loads.deadline = 30s;
    if (finish_later) loads.finish_start_later();
    loads.refresh(repo.root());
    auto ended = loads.settle(kForever);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->how, SnapshotLoads::How::Read);
    EXPECT_EQ(ended->purpose, finish_later ? SnapshotLoads::Purpose::Start : SnapshotLoads::Purpose::Reload);
    EXPECT_EQ(ended->fresh, load_snapshot(repo.root(), vanto_ui::format::relative));
    // Handed over as Start once only: the read after it is a reload again.
    loads.refresh(repo.root());
    auto again = loads.settle(kForever);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->purpose, SnapshotLoads::Purpose::Reload);
  }
}

// A reload after an operation keeps the rows it does not read again only when
// they are still what is on disk: not over a read still running (the shown
// snapshot is older than that read), nor after the window was away.
TEST(SnapshotLoads, AReloadKeepsShownRowsOnlyWhenNothingElseMayHaveChanged) {
  const struct {
    const char* name;
    bool read_running;
    bool window_away;
    bool rows_kept;
  } cases[] = {
      {"over a read still running", true, false, false},
      {"after the window was away", false, true, false},
      // Otherwise only the operation's rows are read: the edit made beside it
      // is not seen until a whole read (which is what makes the test tell).
      {"nothing else running, window here", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    repo.commit_file("b.txt", "b\n", "second");
    repo.write("a.txt", "a edited\n");
    const auto shown = load_snapshot(repo.root(), vanto_ui::format::relative);
    ASSERT_TRUE(shown);
    test::HeldReads reads;
    SnapshotLoads loads;
    if (c.read_running) {
      reads.hold(loads);
      loads.refresh(repo.root());
      loads.wrap_read = [](LoadJob::Work work) { return work; };
    }
    if (c.window_away) loads.note_outside_changes();
    repo.write("b.txt", "b edited elsewhere\n");
    loads.reload(repo.root(), *shown, {"a.txt"});
    auto ended = loads.settle(kForever);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(ended->fresh);
    EXPECT_EQ(ended->fresh->unstaged.size(), c.rows_kept ? 1u : 2u);
    if (!c.rows_kept) {
      EXPECT_EQ(*ended->fresh, *load_snapshot(repo.root(), vanto_ui::format::relative));
    }
  }
}
