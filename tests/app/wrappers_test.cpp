/*
 * Drives SelvaneApp's operations (staging, committing, branches, checkout, stash apply, opening a
 * repository) against real test repositories through test::app_on. Each test checks what an
 * operation leaves in the snapshot, the selection, the text inputs and the notice. A failure must
 * keep the snapshot and set the notice, and the next success clears it. every_wrapper lists every
 * operation so that two tests can show each one is refused without touching the repository: one
 * while a remote worker is held running, one while a read is held running. repository_state is
 * what both tests compare before and after.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <functional>

#include "app/messages.h"
#include "app_fixture.h"

using namespace selvane;
using namespace selvane::app;
using test::HeldWorker;
using test::TestRepo;

// Area 1 is the unstaged list, 0 the staged one and 2 the untracked one. Staging moves the
// selection to the staged row, and an index past the end of the list is ignored.
TEST(Wrappers, StagingMovesTheSelectionToTheFirstList) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "base");
  repo.write("a.txt", "changed\n");
  repo.write("new.txt", "new\n");
  auto app = test::app_on(repo.root());
  EXPECT_EQ(app->selected_area, 1);  // unstaged first
  app->selected_index = 0;
  app->stage_entry(1, 0);
  EXPECT_FALSE(app->notice);
  ASSERT_EQ(app->snapshot.staged.size(), 1u);
  EXPECT_EQ(app->selected_area, 0);
  EXPECT_EQ(app->selected_index, 0u);
  app->stage_entry(1, 7);  // out of range: nothing happens
  EXPECT_EQ(app->snapshot.staged.size(), 1u);
}

// A message of only spaces commits nothing. A real commit takes its first line as the summary,
// selects the new top commit and resets the history scroll from 120 to 0.
TEST(Wrappers, CommitFromTheWindow) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "base");
  repo.write("a.txt", "b\n");
  repo.git("add a.txt");
  auto app = test::app_on(repo.root());
  app->set_focus(Input::CommitMessage);
  app->commit_input.set_text("   ");
  app->commit_from_input();  // blank: nothing
  EXPECT_EQ(app->snapshot.commits.size(), 1u);
  app->commit_input.set_text("Second commit\n\nWith a body");
  app->selected_commit = 0;
  app->history_scroll = 120;
  app->commit_from_input();
  ASSERT_EQ(app->snapshot.commits.size(), 2u);
  EXPECT_EQ(app->snapshot.commits[0].summary, "Second commit");
  // The window stays on Changes with the focus in the emptied box; History
  // has the new commit selected at its top.
  EXPECT_EQ(app->screen, Screen::Changes);
  EXPECT_EQ(app->selected_commit, 0u);
  EXPECT_EQ(app->history_scroll, 0);
  EXPECT_EQ(app->commit_input.text(), "");
  EXPECT_EQ(app->focused_input, Input::CommitMessage);
  EXPECT_TRUE(app->commit_input.focused());
}

// The merge message is offered only while the box holds no typed words. A reload keeps the user's
// text, and once the merge is aborted the untouched offer is cleared.
TEST(Wrappers, AMergeOffersItsMessageButNeverOverTypedText) {
  TestRepo repo;
  test::make_merge_waiting_for_commit(repo);
  auto app = test::app_on(repo.root());
  EXPECT_EQ(app->commit_input.text(), "Merge branch 'topic'");
  app->commit_input.set_text("my own words");
  app->reload();
  EXPECT_EQ(app->commit_input.text(), "my own words");
  // The offer itself goes with the merge; words of the user's stay.
  app->commit_input.set_text("Merge branch 'topic'");
  repo.git("merge --abort");
  app->reload();
  EXPECT_EQ(app->commit_input.text(), "");
}

// A failure keeps the snapshot and says what failed and why, with what to do,
// where git refuses the same thing (its stderr names the same cause).
TEST(Wrappers, FailureKeepsTheSnapshotAndShowsTheCause) {
  // git_args makes the same request of plain git, which must fail with git_says in its output.
  // This proves the refusal is real before the app's exact notice is compared.
  const struct {
    const char* name;
    std::function<void(SelvaneApp&)> act;
    const char* git_args;  // the same request to git, which must fail too
    std::string git_says;  // in git's stderr
    std::string notice;
  } cases[] = {
      {"checkout over a local change", [](SelvaneApp& a) { a.reference_operation(RefOp::Checkout, "other"); },
       "checkout other", "Your local changes to the following files would be overwritten by checkout:\n\tf.txt",
       "error: Your local changes to the following files would be overwritten by checkout:\n\tf.txt\nPlease commit "
       "your changes or stash them before you switch branches.\nAborting"},
      {"a branch that exists",
       [](SelvaneApp& a) {
         a.branch_input.set_text("other");
         a.create_branch_from_input();
       },
       "branch other", "a branch named 'other' already exists",
       "create branch other: failed to write reference 'refs/heads/other': a reference with that name already "
       "exists.; class=Reference (4); code=Exists (-4)"},
      {"a name git refuses",
       [](SelvaneApp& a) {
         a.branch_input.set_text("bad..name");
         a.create_branch_from_input();
       },
       "branch bad..name", "'bad..name' is not a valid branch name",
       "create branch bad..name: the given reference name 'refs/heads/bad..name' is not valid; class=Reference (4); "
       "code=InvalidSpec (-12)"},
  };
  // Each case gets a fresh repository. "other" points at the first commit and f.txt has an
  // uncommitted edit, so checking out "other" would overwrite it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestRepo repo;
    repo.commit_file("f.txt", "1\n", "first");
    repo.git("branch other");
    repo.commit_file("f.txt", "2\n", "second");
    repo.write("f.txt", "local\n");
    // Redirecting stderr into the captured output lets git's message be searched.
    const auto git = repo.try_git(std::string(c.git_args) + " 2>&1");
    EXPECT_NE(git.status, 0);
    EXPECT_NE(git.out.find(c.git_says), std::string::npos) << git.out;
    auto app = test::app_on(repo.root());
    const RepoSnapshot before = app->snapshot;
    c.act(*app);
    EXPECT_EQ(app->notice, c.notice);
    EXPECT_EQ(app->snapshot, before);
    // A success clears it.
    app->stage_entry(1, 0);
    EXPECT_FALSE(app->notice);
  }
}

// The stashed edit and the later commit both change f.txt, so applying the stash conflicts. The
// notice repeats git's merge output, the file is listed as staged and Conflicted, and the stash
// stays in the list.
TEST(Wrappers, AConflictingStashApplyShowsItsConflicts) {
  TestRepo repo;
  repo.commit_file("f.txt", "1\n", "first");
  repo.write("f.txt", "stashed\n");
  repo.git("stash -q");
  repo.commit_file("f.txt", "committed\n", "second");
  auto app = test::app_on(repo.root());
  app->reference_operation(RefOp::ApplyStash, "", 0);
  EXPECT_EQ(app->notice, "Auto-merging f.txt\nCONFLICT (content): Merge conflict in f.txt");
  ASSERT_EQ(app->snapshot.staged.size(), 1u);
  EXPECT_EQ(app->snapshot.staged[0].path, "f.txt");
  EXPECT_EQ(app->snapshot.staged[0].kind, ChangeKind::Conflicted);
  EXPECT_EQ(app->snapshot.stashes.size(), 1u);
}

namespace {

// Everything an operation could have changed: index, working tree, HEAD,
// references, stashes.
std::string repository_state(const TestRepo& repo) {
  // Joins status, references, stash list, HEAD and the contents of f.txt and g.txt into one
  // string. Equal strings before and after mean the operation changed nothing.
  return repo.git("status --porcelain=v2 -z --untracked-files=all") + repo.git("for-each-ref") +
         repo.git("stash list") + repo.git("rev-parse HEAD") + repo.read("f.txt") + repo.read("g.txt");
}

struct WrapperCase {
  const char* name;
  std::function<void(SelvaneApp&, const TestRepo&)> act;
};

// One row per thing the window can ask of the repository.
const std::vector<WrapperCase>& every_wrapper() {
  // Built once and shared by both refusal tests. The repository is passed in only so that "open
  // repository" can type its root.
  static const std::vector<WrapperCase> cases = {
      {"stage", [](SelvaneApp& a, const TestRepo&) { a.stage_entry(1, 0); }},
      {"unstage", [](SelvaneApp& a, const TestRepo&) { a.stage_entry(0, 0); }},
      {"stage untracked", [](SelvaneApp& a, const TestRepo&) { a.stage_entry(2, 0); }},
      {"stage all", [](SelvaneApp& a, const TestRepo&) { a.stage_all_changes(); }},
      {"unstage all", [](SelvaneApp& a, const TestRepo&) { a.unstage_all_changes(); }},
      {"discard", [](SelvaneApp& a, const TestRepo&) { a.discard_entry(1, 0); }},
      {"stage hunk", [](SelvaneApp& a, const TestRepo&) { a.stage_hunk(1, 0, 0); }},
      {"discard hunk", [](SelvaneApp& a, const TestRepo&) { a.discard_hunk_of(1, 0, 0); }},
      {"commit",
       [](SelvaneApp& a, const TestRepo&) {
         a.commit_input.set_text("message");
         a.commit_from_input();
       }},
      {"create branch",
       [](SelvaneApp& a, const TestRepo&) {
         a.branch_input.set_text("fresh");
         a.create_branch_from_input();
       }},
      {"checkout", [](SelvaneApp& a, const TestRepo&) { a.reference_operation(RefOp::Checkout, "topic"); }},
      {"delete branch", [](SelvaneApp& a, const TestRepo&) { a.reference_operation(RefOp::Delete, "topic"); }},
      {"delete unmerged branch, confirmed",
       [](SelvaneApp& a, const TestRepo&) { a.delete_branch_asking("topic", true); }},
      {"apply stash", [](SelvaneApp& a, const TestRepo&) { a.reference_operation(RefOp::ApplyStash, "", 0); }},
      {"open repository",
       [](SelvaneApp& a, const TestRepo& repo) {
         a.path_input.set_text(repo.root());
         a.open_repository_from_input();
       }},
  };
  return cases;
}

// f.txt changed, g.txt staged, u.txt untracked, a branch with a commit of
// its own, a stash.
void build_busy_fixture(TestRepo& repo) {
  // The topic branch gets a commit that main lacks, so deleting it needs the confirmed path. The
  // stash is taken before f.txt is changed again, so the stash and the working tree differ.
  repo.commit_file("f.txt", "1\n", "first");
  repo.commit_file("g.txt", "g\n", "second");
  repo.git("branch topic");
  repo.git("checkout -q topic");
  repo.commit_file("t.txt", "t\n", "on topic");
  repo.git("checkout -q main");
  repo.write("f.txt", "stashed\n");
  repo.git("stash -q");
  repo.write("f.txt", "2\n");
  repo.write("g.txt", "staged\n");
  repo.git("add g.txt");
  repo.write("u.txt", "untracked\n");
}

}  // namespace

// A refused operation changes nothing, so one repository serves every row.
TEST(Wrappers, BusyRefusesEveryOperationAndChangesNothing) {
  TestRepo repo;
  build_busy_fixture(repo);
  auto app = test::app_on(repo.root());
  HeldWorker held;
  // Holding the worker keeps the app busy with a remote operation. While it is held, every row
  // must be refused with the same notice, and the app must not count as loading.
  held.start(*app);
  for (const auto& c : every_wrapper()) {
    SCOPED_TRACE(c.name);
    app->notice.reset();
    const std::string before = repository_state(repo);
    c.act(*app, repo);
    EXPECT_EQ(app->notice, "Wait for the current remote operation to finish.");
    EXPECT_EQ(repository_state(repo), before);
    EXPECT_EQ(app->accessibility().description, "Working with remote…");
    EXPECT_TRUE(app->wants_frames());
    EXPECT_FALSE(app->is_loading());
  }
}

TEST(Wrappers, AReadInProgressRefusesEveryOperationAndChangesNothing) {
  TestRepo repo;
  build_busy_fixture(repo);
  auto app = test::app_on(repo.root());
  // With no wait, refresh returns while the held read is still running, so each operation meets a
  // read in progress.
  app->load_wait = std::chrono::milliseconds(0);
  test::HeldReads reads;
  reads.hold(*app);
  app->refresh();
  ASSERT_TRUE(app->is_loading());
  for (const auto& c : every_wrapper()) {
    SCOPED_TRACE(c.name);
    app->notice.reset();
    const std::string before = repository_state(repo);
    c.act(*app, repo);
    EXPECT_EQ(app->notice, "Still reading the repository; nothing was done");
    EXPECT_EQ(repository_state(repo), before);
    EXPECT_TRUE(app->is_loading());
  }
  // Releasing the read and settling without a time limit lets it end before the app and the held
  // reads go away.
  reads.release->store(true);
  app->settle_load(LoadJob::Clock::duration::max());
}

TEST(Wrappers, ReloadKeepsTheCommitSelectionWhileItIsInTheWindow) {
  TestRepo repo;
  for (int i = 0; i < 5; ++i) repo.commit_file("f.txt", std::to_string(i) + "\n", "c" + std::to_string(i));
  auto app = test::app_on(repo.root());
  // Index 0 is the newest commit, so 4 is the oldest of five. A reload keeps it but resets the
  // diff scroll. After the reset only three commits remain, and the selection falls back to 0.
  app->selected_commit = 4;
  app->diff_scroll = 50;
  app->reload();
  EXPECT_EQ(app->selected_commit, 4u);
  EXPECT_EQ(app->diff_scroll, 0);
  repo.git("reset -q --hard HEAD~2");
  app->reload();
  EXPECT_EQ(app->selected_commit, 0u);
}

TEST(Wrappers, OpeningARepositoryFromTheInput) {
  TestRepo repo;
  repo.commit_file("src/f.txt", "1\n", "first");
  test::TempDir empty;
  test::EnvGuard env;
  // The environment chooses the History screen at construction, and a successful open must move
  // the window to Changes.
  env.set("SELVANE_SCREEN", "history");
  SelvaneApp app(RepoSnapshot{});
  app.no_repository = true;
  EXPECT_EQ(app.screen, Screen::History);

  app.path_input.set_text("   ");
  app.open_repository_from_input();  // blank: nothing at all
  EXPECT_FALSE(app.notice);

  app.path_input.set_text(empty.path());
  app.open_repository_from_input();
  EXPECT_EQ(app.notice, "No git repository at " + empty.path());
  EXPECT_TRUE(app.no_repository);
  EXPECT_EQ(app.path_input.text(), empty.path()) << "what was typed stays, to correct";

  // Surrounding whitespace is trimmed, and a path inside the work tree opens its repository. The
  // root is stored with a trailing slash.
  app.path_input.set_text("  " + repo.root() + "/src \n");
  app.open_repository_from_input();
  EXPECT_FALSE(app.notice);
  EXPECT_FALSE(app.no_repository);
  EXPECT_EQ(app.repo_root, repo.root() + "/");
  EXPECT_EQ(app.screen, Screen::Changes);
  EXPECT_EQ(app.snapshot.commits.size(), 1u);
}

// A repository that cannot be read whole says so as the notice, at start and
// after each reload, instead of showing a plausible but false picture.
TEST(Wrappers, AnIncompleteLoadIsTheNotice) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "base");
  repo.write("a.txt", "changed\n");
  // Packing the refs puts them all in packed-refs, so corrupting that one file breaks both the
  // reference read and the status read. Both failures appear in the notice.
  repo.git("pack-refs --all");
  const std::string packed = repo.read(".git/packed-refs");
  repo.write(".git/packed-refs", "garbage here\nmore\n");
  auto app = test::app_on(repo.root());
  // git status refuses such a repository outright; the status read (which
  // resolves HEAD for the attribute lookups of filter drivers) says so too.
  EXPECT_EQ(app->notice,
            "The repository could not be read completely: the references: corrupted packed references file; "
            "class=Reference (4); the working tree's status could not be read: corrupted packed references file; "
            "class=Reference (4)");
  repo.write(".git/packed-refs", packed);
  app->reload();
  EXPECT_FALSE(app->notice);
  ASSERT_EQ(app->snapshot.unstaged.size(), 1u);
  app->stage_entry(1, 0);
  EXPECT_FALSE(app->notice);
  EXPECT_EQ(app->snapshot.staged.size(), 1u);
  // Truncating the index leaves a repository that reads only in part, and the notice must then
  // name the index.
  std::filesystem::resize_file(repo.root() + "/.git/index", 30);
  app->reload();
  ASSERT_TRUE(app->notice);
  EXPECT_TRUE(app->notice->starts_with("The repository could not be read completely: the index: ")) << *app->notice;
}
