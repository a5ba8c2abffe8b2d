/*
 * Drives dispatch_operation, which takes the application, a category number, a payload type name
 * and a JSON payload, and answers with a DispatchResult holding a kind and a message. Most checks
 * run on a fresh application built from the sample snapshot, where repository-only operations are
 * refused, and a table pins the exact refusal text for each payload. The later tests run on a real
 * temporary repository to show handled operations and git's own error text coming back as the
 * failure. The last test holds a remote operation open to show that the busy check comes before
 * the payload is parsed, while navigation goes on.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "app/dispatcher.h"
#include "app_fixture.h"
#include "sample/sample_snapshot.h"

using namespace selvane;
using namespace selvane::app;
using test::TestRepo;

namespace {

// The payload type name used by the operation cases below, and a shorthand for an expected
// failure.
constexpr const char* kOp = "selvane.operation";
DispatchResult failed(const char* m) { return DispatchResult::failed(m); }

}  // namespace

// In this table, category 1 takes Git operations such as StageFile, Commit and UndoDiscard, and
// category 2 takes navigation such as OpenChange, ShowHistory and Refresh. A kind sent under the
// other category, or under 3, fails with the mismatch text. The "extra" field case shows that
// unknown fields in a payload do not cause a refusal.
TEST(Dispatcher, ChecksAndMessagesOnTheSample) {
  const struct {
    int category;
    const char* name;
    const char* payload;
    DispatchResult expected;
  } cases[] = {
      {1, "selvane.action", R"("StageAll")", DispatchResult{}},
      {1, kOp, "{broken", failed("")},  // reader's own text, checked below
      {1, kOp, R"("ShowHistory")", failed("operation kind does not match Git operation")},
      {2, kOp, R"({"StageFile":{"path":"src/app.rs"}})", failed("operation kind does not match Git operation")},
      {3, kOp, R"("ShowHistory")", failed("operation kind does not match Git operation")},
      {1, kOp, R"({"Fetch":{"remote":"origin"}})", failed("remote operations require lifecycle-aware action dispatch")},
      {2, kOp, R"({"OpenChange":{"area":"Staged","path":"src/app.rs"}})", failed("unknown change area")},
      {2, kOp, R"({"OpenChange":{"area":"staged","path":"src/app.rs"}})", failed("changed file no longer exists")},
      {2, kOp, R"({"OpenCommit":{"id":"ffffff0"}})", failed("commit is outside the current history window")},
      {1, kOp, R"({"StageFile":{"path":"src/render/scene.rs"}})", failed("file is no longer unstaged")},
      {1, kOp, R"({"UnstageFile":{"path":"src/app.rs"}})", failed("file is no longer staged")},
      {1, kOp, R"({"DiscardFile":{"path":"src/render/scene.rs"}})", failed("file has no worktree changes")},
      {1, kOp, R"({"DiscardFile":{"path":"src/app.rs"}})",
       failed("discard is unavailable in the demonstration repository")},
      {1, kOp, R"({"Commit":{"message":"  \n "}})", failed("commit message cannot be empty")},
      {1, kOp, R"({"CreateBranch":{"name":" "}})", failed("branch name cannot be empty")},
      {1, kOp, R"({"CreateBranch":{"name":"topic"}})", failed("branch creation requires a real repository")},
      {1, kOp, R"({"SaveStash":{"message":"m"}})", failed("stashing requires a real repository")},
      {1, kOp, R"("Refresh")", failed("operation kind does not match Git operation")},
      {2, kOp, R"("Refresh")", failed("refreshing requires a real repository")},
      {1, kOp, R"("UndoDiscard")", failed("undoing a discard requires a real repository")},
      {2, kOp, R"("UndoDiscard")", failed("operation kind does not match Git operation")},
      {2, kOp, R"({"OpenChange":{"area":"untracked","path":"docs/rendering.md"}})", DispatchResult::handled()},
      {1, kOp, R"({"StageFile":{"path":"src/app.rs","extra":1}})", DispatchResult::handled()},
      {1, kOp, R"({"Commit":{"message":"Ship it"}})", DispatchResult::handled()},
  };
  // Each case gets a new application from the sample snapshot, so a handled stage or commit in one
  // case cannot change what a later case sees.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    SelvaneApp app(sample::sample_snapshot());
    const DispatchResult r = dispatch_operation(app, c.category, c.name, c.payload);
    EXPECT_EQ(r.kind, c.expected.kind);
    // An empty expected message means only the kind is compared. The broken-JSON case relies on
    // this, because its text comes from the JSON reader and is checked only for "invalid JSON".
    if (!c.expected.message.empty()) {
      EXPECT_EQ(r.message, c.expected.message);
    }
    if (std::string_view(c.payload) == "{broken") {
      EXPECT_NE(r.message.find("invalid JSON"), std::string::npos);
    }
  }
}

// A whitespace-only message would be refused by itself, but with the staged list emptied the
// nothing-staged refusal is the one returned.
TEST(Dispatcher, CommitWithNothingStagedIsRefusedFirst) {
  SelvaneApp app(sample::sample_snapshot());
  app.snapshot.staged.clear();
  EXPECT_EQ(dispatch_operation(app, 1, kOp, R"({"Commit":{"message":"  "}})"),
            failed("there are no staged changes to commit"));
}

// The scroll is set to 40 so that OpenChange can be seen resetting it to 0. Area 1 is the unstaged
// list, and in the sample Cargo.toml is row 1 there and commit 7d6e5f4 is row 4 of the history.
TEST(Dispatcher, NavigationMovesSelectionAndScreen) {
  SelvaneApp app(sample::sample_snapshot());
  app.diff_scroll = 40;
  ASSERT_EQ(dispatch_operation(app, 2, kOp, R"({"OpenChange":{"area":"unstaged","path":"Cargo.toml"}})"),
            DispatchResult::handled());
  EXPECT_EQ(app.selected_area, 1);
  EXPECT_EQ(app.selected_index, 1u);
  EXPECT_EQ(app.diff_scroll, 0);
  ASSERT_EQ(dispatch_operation(app, 2, kOp, R"({"OpenCommit":{"id":"7d6e5f4"}})"), DispatchResult::handled());
  EXPECT_EQ(app.selected_commit, 4u);
  EXPECT_EQ(app.screen, Screen::History);
  ASSERT_EQ(dispatch_operation(app, 2, kOp, R"("ShowBranches")"), DispatchResult::handled());
  EXPECT_EQ(app.screen, Screen::Branches);
}

// f.txt is staged as "2" and then changed to "3", so it is listed both as staged and as unstaged.
// Failures from git return git's own text and also set it as the notice. SaveStash on a clean tree
// fails, and after an edit and a reload it stashes the change so that ApplyStash brings "4" back.
TEST(Dispatcher, RealRepositoryOperationsAndTheirFailures) {
  TestRepo repo;
  repo.commit_file("f.txt", "1\n", "first");
  repo.write("f.txt", "2\n");
  repo.git("add f.txt");
  repo.write("f.txt", "3\n");
  auto app = test::app_on(repo.root());
  // Both staged and changed again: StageFile takes the unstaged entry.
  EXPECT_EQ(dispatch_operation(*app, 1, kOp, R"({"StageFile":{"path":"f.txt"}})"), DispatchResult::handled());
  EXPECT_EQ(repo.git("diff --name-only"), "");
  EXPECT_EQ(dispatch_operation(*app, 1, kOp, R"({"StageFile":{"path":"f.txt"}})"),
            failed("file is no longer unstaged"));
  EXPECT_EQ(dispatch_operation(*app, 1, kOp, R"({"Commit":{"message":"Second"}})"), DispatchResult::handled());
  EXPECT_EQ(repo.git("log -1 --format=%s"), "Second\n");
  const char* no_branch = "fatal: invalid reference: nope";
  EXPECT_EQ(dispatch_operation(*app, 1, kOp, R"({"CheckoutBranch":{"name":"nope"}})"), failed(no_branch));
  EXPECT_EQ(app->notice, no_branch);
  EXPECT_EQ(dispatch_operation(*app, 1, kOp, R"({"CreateBranch":{"name":"topic"}})"), DispatchResult::handled());
  EXPECT_EQ(repo.git("symbolic-ref --short HEAD"), "topic\n");
  EXPECT_EQ(dispatch_operation(*app, 1, kOp, R"({"SaveStash":{"message":"nothing"}})"),
            failed("No local changes to save"));
  repo.write("f.txt", "4\n");
  app->reload();
  EXPECT_EQ(dispatch_operation(*app, 1, kOp, R"({"SaveStash":{"message":"keep"}})"), DispatchResult::handled());
  EXPECT_EQ(app->snapshot.stashes.size(), 1u);
  EXPECT_EQ(dispatch_operation(*app, 1, kOp, R"({"ApplyStash":{"index":0}})"), DispatchResult::handled());
  EXPECT_EQ(repo.read("f.txt"), "4\n");
}

// The worker body is replaced with one that spins until release is set, so the fetch stays in
// progress. During that time any category-1 operation gets the busy message, even a payload that
// is not JSON at all, while category-2 navigation is still handled. The release at the end lets
// the worker return, and it keeps its own shared_ptr to the flag.
TEST(Dispatcher, BusyComesBeforeParsing) {
  TestRepo repo;
  repo.commit_file("f.txt", "1\n", "first");
  auto app = test::app_on(repo.root());
  auto release = std::make_shared<std::atomic<bool>>(false);
  app->worker_body_for = [release](std::string, remote::RemoteKind, std::optional<std::string>) {
    return [release]() -> Status {
      while (!release->load()) ::usleep(1000);
      return {};
    };
  };
  ASSERT_EQ(dispatch_with_lifecycle(*app, 1, kOp, R"({"Fetch":{"remote":""}})", ActionId{}), DispatchResult::handled());
  const auto busy = failed("Wait for the current remote operation to finish.");
  EXPECT_EQ(dispatch_operation(*app, 1, kOp, "not json at all"), busy);
  EXPECT_EQ(dispatch_with_lifecycle(*app, 1, kOp, R"({"Push":{"remote":""}})", ActionId{}), busy);
  EXPECT_EQ(dispatch_operation(*app, 2, kOp, R"("ShowHistory")"), DispatchResult::handled());  // navigation still works
  release->store(true);
}
