// Reads of the repository off the window's thread: the window goes on while
// one runs, operations wait for it, and one that never ends is given up.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/dispatcher.h"
#include "app/factory.h"
#include "app_fixture.h"
#include "repo/diff/shown_sizes.h"

using namespace selvane;
using namespace selvane::app;
using namespace std::chrono_literals;

using test::HeldReads;

TEST(LoadJob, EndsTimesOutAndDropsWhatComesTooLate) {
  auto gate = std::make_shared<std::atomic<bool>>(false);
  LoadJob slow(
      [gate](LoadProgress&) {
        while (!gate->load()) std::this_thread::sleep_for(1ms);
        RepoSnapshot s;
        s.name = "late";
        return std::optional<RepoSnapshot>(s);
      },
      1s);
  EXPECT_EQ(slow.poll(), LoadJob::State::Running);
  EXPECT_EQ(slow.wait_for(LoadJob::Clock::duration::max()), LoadJob::State::TimedOut);  // never past the deadline
  gate->store(true);

  LoadJob quick([](LoadProgress&) { return std::optional<RepoSnapshot>(RepoSnapshot{}); }, 10s);
  EXPECT_EQ(quick.wait_for(LoadJob::Clock::duration::max()), LoadJob::State::Done);
  EXPECT_TRUE(quick.take().has_value());
}

TEST(Loading, OperationsWaitForTheReloadThatTheirLastOneStarted) {
  test::TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("a.txt", "b\n");
  repo.write("b.txt", "new\n");
  auto a = test::app_on(repo.root());
  a->layout({0, 0, 1280, 800});  // docked, the flap at rest: no other reason for frames
  ASSERT_FALSE(a->wants_frames());
  a->load_wait = 0ms;  // the window's way: never wait here
  HeldReads reads;
  reads.hold(*a);
  a->stage_entry(1, 0);  // a.txt
  EXPECT_EQ(repo.git("diff --cached --name-only"), "a.txt\n");
  EXPECT_TRUE(a->is_loading());
  EXPECT_TRUE(a->wants_frames());
  EXPECT_EQ(a->snapshot.staged.size(), 0u);  // still the picture the user saw
  // Until the read ends the lists may still move: nothing acts on them.
  a->stage_entry(2, 0);
  EXPECT_EQ(a->notice, "Still reading the repository; nothing was done");
  EXPECT_EQ(repo.git("diff --cached --name-only"), "a.txt\n");
  reads.release->store(true);
  a->settle_load(LoadJob::Clock::duration::max());
  EXPECT_FALSE(a->is_loading());
  ASSERT_EQ(a->snapshot.staged.size(), 1u);
  EXPECT_EQ(a->snapshot.staged[0].path, "a.txt");
  a->notice.reset();
  a->stage_entry(2, 0);
  a->settle_load(LoadJob::Clock::duration::max());
  EXPECT_EQ(a->snapshot.staged.size(), 2u);
}

TEST(Loading, AReadThatNeverEndsIsGivenUpAndTheAppAnswersAgain) {
  test::TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("a.txt", "b\n");
  auto a = test::app_on(repo.root());
  a->layout({0, 0, 1280, 800});  // docked, the flap at rest: no other reason for frames
  ASSERT_FALSE(a->wants_frames());
  a->load_wait = 0ms;
  a->loads.deadline = 100ms;
  HeldReads reads;  // never released before the end of the test
  reads.hold(*a);
  a->stage_entry(1, 0);
  EXPECT_TRUE(a->is_loading());
  a->settle_load(LoadJob::Clock::duration::max());
  EXPECT_FALSE(a->is_loading());
  EXPECT_TRUE(a->notice.value_or("").starts_with("Reading the repository took too long (")) << a->notice.value_or("");
  EXPECT_FALSE(a->wants_frames());
  // Operations act again (and start a read of their own, with a deadline a
  // loaded machine cannot miss).
  a->loads.wrap_read = [](LoadJob::Work work) { return work; };
  a->loads.deadline = 30s;
  a->notice.reset();
  a->unstage_all_changes();
  a->settle_load(LoadJob::Clock::duration::max());
  EXPECT_FALSE(a->notice);
  EXPECT_EQ(repo.git("diff --cached --name-only"), "");
}

// A read stuck at one step (as libgit2 can be, on ignore patterns it cannot
// finish matching) is given up at its deadline: the notice names the step,
// the repository's actions stay, and a refresh and an operation work on a
// reader of their own while the stuck one still holds the old reader's lock.
TEST(Loading, AReadStuckAtAStepIsGivenUpAndTheWindowWorksOn) {
  const struct {
    const char* name;
    bool first_read;  // or a reload after an operation
    LoadStep at;
  } cases[] = {
      {"first read, untracked walk", true, LoadStep::UntrackedWalk}, {"first read, history", true, LoadStep::History},
      {"first read, references", true, LoadStep::References},        {"reload, status", false, LoadStep::Status},
      {"reload, staged diffs", false, LoadStep::StagedDiffs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    repo.commit_file("b.txt", "b\n", "second");
    repo.write("a.txt", "edited\n");
    repo.write("b.txt", "edited\n");
    std::unique_ptr<SelvaneApp> a;
    HeldReads reads;  // released only at the end of the case
    if (c.first_read) {
      a = std::make_unique<SelvaneApp>(RepoSnapshot{});
      a->loads.deadline = 100ms;
      reads.hold(*a, c.at);
      a->start_loading(repo.root());
    } else {
      a = test::app_on(repo.root());
      a->loads.deadline = 100ms;
      a->load_wait = LoadJob::Clock::duration::zero();
      reads.hold(*a, c.at);
      a->stage_entry(1, 0);  // a.txt: its rows are read again
    }
    // Only once the read is at its step may the deadline be noticed: on a
    // slow machine it can pass while the read is still on an earlier one.
    ASSERT_TRUE(test::eventually([&] { return reads.reached->load(); }));
    a->settle_load(LoadJob::Clock::duration::max());
    ASSERT_FALSE(a->is_loading());
    const std::string notice = a->notice.value_or("");
    EXPECT_TRUE(notice.starts_with("Reading the repository took too long (")) << notice;
    EXPECT_NE(notice.find("stuck at: " + std::string(step_name(c.at))), std::string::npos) << notice;
    EXPECT_TRUE(a->is_real_repository());
    EXPECT_FALSE(a->no_repository);

    a->loads.wrap_read = [](LoadJob::Work work) { return work; };
    a->loads.deadline = 30s;
    a->load_wait = LoadJob::Clock::duration::max();
    ASSERT_EQ(dispatch_operation(*a, 2, kOperationPayloadType, R"("Refresh")").kind, DispatchResult::Handled);
    EXPECT_FALSE(a->is_loading());
    EXPECT_EQ(a->snapshot, *load_snapshot(repo.root(), vanto_ui::format::relative));
    EXPECT_FALSE(a->snapshot.commits.empty());
    EXPECT_FALSE(a->notice) << "the read that ended still says it was given up: " << a->notice.value_or("");
    a->stage_all_changes();
    EXPECT_FALSE(a->notice) << a->notice.value_or("");
    EXPECT_EQ(repo.git("diff --cached --name-only"), "a.txt\nb.txt\n");
    EXPECT_EQ(a->snapshot.staged.size(), 2u);
  }
}

TEST(Loading, TheWindowShowsAtOnceAndFillsInWhenTheFirstReadEnds) {
  test::TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("a.txt", "b\n");
  test::EnvGuard env;
  env.set("SELVANE_REPO", repo.root());
  auto a = make_window_application();
  a->settle_load(LoadJob::Clock::duration::max());
  EXPECT_FALSE(a->no_repository);
  EXPECT_EQ(a->repo_root, repo.root() + "/");
  EXPECT_EQ(a->snapshot.unstaged.size(), 1u);

  test::TempDir nothing;
  env.set("SELVANE_REPO", nothing.path());
  auto empty = make_window_application();
  empty->settle_load(LoadJob::Clock::duration::max());
  EXPECT_TRUE(empty->no_repository);
  EXPECT_FALSE(empty->notice);  // as before: the empty state offers a path
  // A path named on the command line comes before the environment, and one
  // that holds no repository is said.
  auto named = make_window_application(repo.root() + "/");
  named->settle_load(LoadJob::Clock::duration::max());
  EXPECT_EQ(named->snapshot.unstaged.size(), 1u);
  auto wrong = make_window_application(nothing.path());
  wrong->settle_load(LoadJob::Clock::duration::max());
  EXPECT_TRUE(wrong->no_repository);
  EXPECT_EQ(wrong->notice, "No git repository at " + nothing.path());
  EXPECT_EQ(wrong->path_input.text(), nothing.path()) << "what was named stays, to correct";
}

TEST(Loading, RefreshReadsWhatChangedOutsideAndFocusOnlyWhenReferencesOrIndexMoved) {
  test::TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  auto a = test::app_on(repo.root());
  EXPECT_FALSE(a->refresh_if_moved());
  // An edit in the working tree alone: cheap to miss, F5 reads it.
  repo.write("a.txt", "edited\n");
  EXPECT_FALSE(a->refresh_if_moved());
  EXPECT_TRUE(a->snapshot.unstaged.empty());
  a->refresh();
  EXPECT_EQ(a->snapshot.unstaged.size(), 1u);
  // The index moved (git add in a terminal).
  repo.git("add a.txt");
  EXPECT_TRUE(a->refresh_if_moved());
  EXPECT_EQ(a->snapshot.staged.size(), 1u);
  // A reference moved (a commit in a terminal).
  repo.git("commit -q -m second");
  EXPECT_TRUE(a->refresh_if_moved());
  EXPECT_EQ(a->snapshot.commits.at(0).summary, "second");
  EXPECT_FALSE(a->refresh_if_moved());
}

TEST(Loading, AStaleHunkIsRefusedAndTheViewReadsTheFileAgain) {
  test::TestRepo repo;
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\n";
  repo.commit_file("f.txt", text, "base");
  repo.write("f.txt", "TOP\n" + text.substr(7));
  auto a = test::app_on(repo.root());
  repo.write("f.txt", "TOP again\n" + text.substr(7));  // edited after it was shown
  a->stage_hunk(1, 0, 0);
  EXPECT_EQ(a->notice, "the diff of f.txt changed since it was shown; nothing was done");
  EXPECT_EQ(repo.git("diff --cached"), "");
  const FileDiff* now = a->snapshot.diff_for("f.txt", false);
  ASSERT_NE(now, nullptr);
  bool shows_new = false;
  for (const auto& l : now->lines) shows_new |= l.text == "TOP again";
  EXPECT_TRUE(shows_new) << "the view still shows the old diff";
}

TEST(Loading, TheRefreshActionReadsWhatChangedOutside) {
  test::TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  auto a = test::app_on(repo.root());
  repo.write("new.txt", "made in a terminal\n");
  EXPECT_TRUE(a->snapshot.untracked.empty());
  EXPECT_EQ(dispatch_operation(*a, 2, kOperationPayloadType, R"("Refresh")").kind, DispatchResult::Handled);
  ASSERT_EQ(a->snapshot.untracked.size(), 1u);
  EXPECT_EQ(a->snapshot.untracked[0].path, "new.txt");
}

TEST(Loading, AStageReadsItsRowsAgainAndAfterTheWindowWasAwayEverything) {
  test::TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.commit_file("b.txt", "b\n", "second");
  repo.git("mv a.txt moved.txt");
  repo.write("b.txt", "b edited\n");
  auto a = test::app_on(repo.root());
  ASSERT_EQ(a->snapshot.staged.size(), 1u);
  ASSERT_EQ(a->snapshot.staged[0].kind, ChangeKind::Renamed);
  // Unstaging the rename touches both of its paths; the result is a full load's.
  a->stage_entry(0, 0);
  EXPECT_EQ(a->snapshot, *load_snapshot(repo.root(), vanto_ui::format::relative));
  EXPECT_EQ(a->snapshot.untracked.size(), 1u);
  EXPECT_EQ(a->snapshot.unstaged.size(), 2u);  // a.txt deleted, b.txt edited

  // The window goes away, the user edits elsewhere and comes back: nothing on
  // disk that the focus check looks at moved, but the next operation reads
  // every path, not only its own.
  repo.write("c.txt", "made elsewhere\n");
  EXPECT_FALSE(a->refresh_if_moved());
  a->stage_entry(2, 0);  // moved.txt
  EXPECT_EQ(a->snapshot, *load_snapshot(repo.root(), vanto_ui::format::relative));
  EXPECT_EQ(a->snapshot.untracked.size(), 1u);
  EXPECT_EQ(a->snapshot.untracked[0].path, "c.txt");
}

// A file too large for the load's bound is read whole when the user asks,
// off the window's thread: the turn that starts it returns at once, a later
// one takes it in; a reload shows it whole again without a second request.
TEST(Loading, ALargeFileIsReadOnRequestOffTheWindowsThread) {
  test::TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  const size_t lines = (kLargestShownFile / 32) + 100;
  std::string text;
  text.reserve(lines * 32);
  for (size_t i = 0; i < lines; ++i) text += std::string(31, 'a' + static_cast<char>(i % 26)) + "\n";
  repo.write("big.txt", text);
  repo.write("other.txt", "other\n");
  auto a = test::app_on(repo.root());
  a->load_wait = LoadJob::Clock::duration::max();
  const DiffKey key{"big.txt", false};
  a->selected_area = 2;
  a->selected_index = 0;
  ASSERT_EQ(a->snapshot.untracked[0].path, "big.txt");
  ASSERT_NE(a->snapshot.diff_for("big.txt", false), nullptr);
  EXPECT_EQ(a->snapshot.diff_for("big.txt", false)->unshown_size, text.size());

  a->read_shown_diff();  // not asked for: nothing is read
  EXPECT_FALSE(a->large_diff_pending(key));
  a->show_large_diff();
  EXPECT_TRUE(a->large_diff_pending(key));
  EXPECT_TRUE(a->wants_frames());  // to take the result in when it comes
  ASSERT_TRUE(test::eventually([&] {
    a->read_shown_diff();
    return !a->large_diff_pending(key);
  }));
  ASSERT_NE(a->snapshot.diff_for("big.txt", false), nullptr);
  EXPECT_EQ(a->snapshot.diff_for("big.txt", false)->unshown_size, 0u);
  EXPECT_EQ(a->snapshot.untracked[0].added, lines);

  // Staging the other file reloads; the large file stays shown whole.
  a->stage_entry(2, 1);
  a->settle_load(LoadJob::Clock::duration::max());
  ASSERT_EQ(a->snapshot.untracked.size(), 1u);
  a->selected_area = 2;
  a->selected_index = 0;
  ASSERT_TRUE(test::eventually([&] {
    a->read_shown_diff();
    const FileDiff* d = a->snapshot.diff_for("big.txt", false);
    return d != nullptr && d->unshown_size == 0;
  }));
  EXPECT_EQ(a->snapshot.untracked[0].added, lines);
}
