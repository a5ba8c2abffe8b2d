// The application's side of undoing discards: the offer after a discard, the
// undo from the offer, from the list and from automation, and the refusals.
#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "app/dispatcher.h"
#include "app/factory.h"
#include "app_fixture.h"
#include "repo/ops/discard_record.h"
#include "repo/ops/local_ops.h"

using namespace selvane;
using namespace selvane::app;
using test::TestRepo;

namespace {

// a.txt is committed as "a\n" and then rewritten to "work\n", and u.txt is left untracked, all
// before the application opens, so the first snapshot lists a.txt as unstaged and u.txt as
// untracked.
struct Discarded : ::testing::Test {
  TestRepo repo;
  std::unique_ptr<SelvaneApp> app;
  void SetUp() override {
    repo.commit_file("a.txt", "a\n", "base");
    repo.write("a.txt", "work\n");
    repo.write("u.txt", "untracked\n");
    app = test::app_on(repo.root());
  }
  // Area 1 searches the unstaged list and any other value the untracked one. A missing path
  // records a test failure but still returns row 0, so the calling test goes on and fails at its
  // own checks.
  size_t row_of(uint8_t area, const std::string& path) {
    const auto& list = area == 1 ? app->snapshot.unstaged : app->snapshot.untracked;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].path == path) return i;
    ADD_FAILURE() << path << " is not listed";
    return 0;
  }
};

}  // namespace

// Discarding a.txt puts back its committed "a\n". The offer points at the record in discards[0],
// and undoing through it writes "work\n" again, clears the offer and marks the record restored.
// Asking again for the same id is refused with a notice, and the file stays as it is.
TEST_F(Discarded, TheNoticeOffersToUndoTheDiscardJustMade) {
  EXPECT_TRUE(app->discards.empty());
  app->discard_entry(1, row_of(1, "a.txt"));
  ASSERT_FALSE(app->notice) << *app->notice;
  ASSERT_TRUE(app->undo_offer);
  EXPECT_EQ(app->undo_offer->text, "Discarded a.txt");
  ASSERT_EQ(app->discards.size(), 1u);
  EXPECT_EQ(app->undo_offer->discard_id, app->discards[0].id);
  EXPECT_EQ(repo.read("a.txt"), "a\n");

  app->undo_discard(app->undo_offer->discard_id);
  EXPECT_FALSE(app->notice);
  EXPECT_FALSE(app->undo_offer);
  EXPECT_EQ(repo.read("a.txt"), "work\n");
  EXPECT_TRUE(app->discards[0].restored);
  ASSERT_EQ(app->snapshot.unstaged.size(), 1u);  // listed again after the reload
  // Pressed again (the list's old row, a second Ctrl+Z): refused, said.
  app->undo_discard(app->discards[0].id);
  ASSERT_TRUE(app->notice);
  EXPECT_EQ(*app->notice, "\"Discard changes to a.txt\" was undone already; nothing was restored");
  EXPECT_EQ(repo.read("a.txt"), "work\n");
}

// Any later operation, here staging a.txt, clears the offer. The discard record of u.txt is still
// there, but because the file was rewritten after the discard, the undo refuses rather than
// overwrite it, and the record stays unrestored.
TEST_F(Discarded, AnOperationAfterwardsReplacesTheOfferAndAChangedFileIsKept) {
  app->discard_entry(2, row_of(2, "u.txt"));
  ASSERT_TRUE(app->undo_offer);
  EXPECT_EQ(app->undo_offer->text, "Discarded u.txt");
  app->stage_entry(1, row_of(1, "a.txt"));
  EXPECT_FALSE(app->undo_offer);
  repo.write("u.txt", "written since\n");
  app->undo_discard(app->discards[0].id);
  ASSERT_TRUE(app->notice);
  // rfind with a start position of 0 can only match at the very start, so this checks that the
  // notice begins with the text.
  EXPECT_EQ(app->notice->rfind("u.txt changed since it was discarded; nothing was restored", 0), 0u) << *app->notice;
  EXPECT_EQ(repo.read("u.txt"), "written since\n");
  EXPECT_FALSE(app->discards[0].restored);
}

// With no id given, each UndoDiscard takes the newest record not yet restored. u.txt was discarded
// last, so it comes back first while a.txt keeps its discarded "a\n". Once both are restored, a
// third request fails with its own message.
TEST_F(Discarded, AutomationUndoesTheNewestDiscardNotUndone) {
  app->discard_entry(1, row_of(1, "a.txt"));
  app->discard_entry(2, row_of(2, "u.txt"));
  ASSERT_EQ(app->discards.size(), 2u);
  EXPECT_EQ(dispatch_operation(*app, 1, kOperationPayloadType, R"("UndoDiscard")"), DispatchResult::handled());
  EXPECT_EQ(repo.read("u.txt"), "untracked\n");
  EXPECT_EQ(repo.read("a.txt"), "a\n");
  EXPECT_EQ(dispatch_operation(*app, 1, kOperationPayloadType, R"("UndoDiscard")"), DispatchResult::handled());
  EXPECT_EQ(repo.read("a.txt"), "work\n");
  EXPECT_EQ(dispatch_operation(*app, 1, kOperationPayloadType, R"("UndoDiscard")"),
            DispatchResult::failed("every discard has been undone already"));
}

// The 22 discards go through discard_path directly, so the application meets them only as records
// read when it opens. The list runs newest first: n21 is at the front, and n2 at the back shows
// that the two oldest, n0 and n1, fall outside the kRecentDiscards the test expects.
TEST(DiscardList, ShowsTheNewestTwentyFromTheRepository) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "base");
  for (int i = 0; i < 22; ++i) {
    repo.write("n" + std::to_string(i) + ".txt", "x\n");
    ASSERT_TRUE(discard_path(repo.root(), "n" + std::to_string(i) + ".txt"));
  }
  auto app = make_application(repo.root());  // read when the repository opens
  ASSERT_EQ(app->discards.size(), kRecentDiscards);
  EXPECT_EQ(app->discards.front().paths, std::vector<std::string>{"n21.txt"});
  EXPECT_EQ(app->discards.back().paths, std::vector<std::string>{"n2.txt"});
}

// The wrapper blocks the discard's work until the gate opens, and load_wait of zero keeps the
// application from waiting on a reload. While the work is held, the job reports its progress, asks
// for frames, leaves the file as it was and refuses other operations. Once released, the job, the
// reload and the discard list are settled in turn before the offer appears.
TEST_F(Discarded, ADiscardRunsOffTheWindowsThreadAndRefusesOperationsMeanwhile) {
  // The discard's work waits for the test; the window does not wait for it.
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> opened = gate->get_future().share();
  // The shared_future is captured by value into both lambdas, so the wrapped work still has it
  // when it runs on another thread after this function's scope.
  app->wrap_local_job = [opened](LocalJob::Work work) -> LocalJob::Work {
    return [opened, work](LocalJob::Control& control) {
      opened.wait();
      return work(control);
    };
  };
  app->load_wait = LoadJob::Clock::duration::zero();
  app->discard_entry(1, row_of(1, "a.txt"));
  ASSERT_TRUE(app->local_job);
  EXPECT_EQ(app->local_job->progress_text(), "Discarding a.txt…");
  EXPECT_TRUE(app->wants_frames());
  EXPECT_EQ(repo.read("a.txt"), "work\n");
  app->stage_entry(2, row_of(2, "u.txt"));
  ASSERT_TRUE(app->notice);
  EXPECT_EQ(*app->notice, "Still discarding a.txt; nothing was done");
  EXPECT_EQ(repo.git("status --porcelain=v1 -uall"), " M a.txt\n?? u.txt\n");

  gate->set_value();
  app->settle_local_job(LoadJob::Clock::duration::max());
  EXPECT_FALSE(app->local_job);
  app->settle_load(LoadJob::Clock::duration::max());
  app->settle_discards(LoadJob::Clock::duration::max());
  EXPECT_EQ(repo.read("a.txt"), "a\n");
  EXPECT_FALSE(app->notice);
  ASSERT_TRUE(app->undo_offer);
  EXPECT_EQ(app->undo_offer->text, "Discarded a.txt");
}

// The planted record names a path inside .git. It is listed with its damage text, and undo_discard
// without an id refuses it with a notice, so the named hook file is never created.
TEST(DiscardList, ADamagedRecordIsListedAsSuchAndNeverOffered) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "base");
  test::plant_damaged_discard_record(repo);
  auto app = make_application(repo.root());
  ASSERT_EQ(app->discards.size(), 1u);
  EXPECT_EQ(app->discards.front().damage, "damaged record: a path inside a .git folder: .git/hooks/pre-commit");
  app->undo_discard();
  ASSERT_TRUE(app->notice);
  EXPECT_NE(app->notice->find("damaged record"), std::string::npos) << *app->notice;
  EXPECT_FALSE(repo.exists(".git/hooks/pre-commit"));
}
