// Fetch, pull and push against real remotes in temporary folders: a bare
// repository as origin, a second clone that moves it, and `git daemon` where
// a server must run hooks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>

#include "app/dispatcher.h"
#include "app_fixture.h"
#include "process.h"
#include "remote/remote_ops.h"
#include "repo/git/repository.h"

using namespace selvane;
using namespace selvane::app;
using remote::RemoteKind;
using test::sh_quote;
using test::trimmed;

namespace {

// origin (bare), `mine` cloned from it, and `theirs` to move origin.
struct Remotes {
  // dir is declared first because members initialize in declaration order, and the three paths
  // below are built from dir.path().
  test::TempDir dir;
  std::string origin = dir.path() + "/origin.git";
  std::string mine_root = dir.path() + "/mine";
  std::string theirs_root = dir.path() + "/theirs";

  // Order matters. origin starts bare and empty, then theirs makes two commits and pushes main.
  // Only then is mine cloned, so it begins with main checked out at origin's tip.
  Remotes() {
    test::run_shell("git init -q --bare -b main " + sh_quote(origin));
    clone(theirs_root);
    git(theirs_root, "commit -q --allow-empty -m base");
    write(theirs_root, "f.txt", "base\n");
    git(theirs_root, "add f.txt");
    git(theirs_root, "commit -q -m 'add f'");
    git(theirs_root, "push -q origin main");
    clone(mine_root);
  }
  void clone(const std::string& where) {
    // stderr is dropped, which silences git's warning when theirs clones the still-empty origin.
    // The identity is set per clone so commits in it do not depend on the user's config.
    test::run_shell("git clone -q " + sh_quote(origin) + " " + sh_quote(where) + " 2>/dev/null");
    git(where, "config user.name Tester");
    git(where, "config user.email tester@example.com");
  }
  // A nonzero status marks the test failed but does not stop it; stdout is returned for rev-parse
  // callers.
  static std::string git(const std::string& repo, const std::string& args) {
    auto r = test::run_shell("git -C " + sh_quote(repo) + " " + args);
    EXPECT_EQ(r.status, 0) << "git " << args;
    return r.out;
  }
  static void write(const std::string& repo, const std::string& path, const std::string& text) {
    // The temporary ofstream truncates the file and is flushed and closed at the end of the
    // statement, before any git command reads it.
    std::ofstream(repo + "/" + path) << text;
  }
  // A new commit on origin's main, made from the other clone.
  std::string advance_origin(const std::string& content) {
    // commit -am picks the change up because f.txt is already tracked. The return value is the id
    // that was just pushed.
    write(theirs_root, "f.txt", content);
    git(theirs_root, "commit -q -am advance");
    git(theirs_root, "push -q origin main");
    return trimmed(git(theirs_root, "rev-parse HEAD"));
  }
  std::string head(const std::string& repo, const std::string& rev = "HEAD") {
    return trimmed(git(repo, "rev-parse " + rev));
  }
};

// `git daemon` serving a folder on 127.0.0.1, receive-pack enabled; stopped
// when the object goes.
class GitDaemon {
 public:
  // port_ is declared before daemon_ because the daemon's arguments read it and members initialize
  // in declaration order. The constructor calls test::wait_for_port before any test uses a URL.
  explicit GitDaemon(const std::string& base)
      : port_(test::free_tcp_port()),
        daemon_({"git", "daemon", "--reuseaddr", "--export-all", "--enable=receive-pack", "--listen=127.0.0.1",
                 "--port=" + std::to_string(port_), "--base-path=" + base, base}) {
    test::wait_for_port(port_);
  }
  // The name is resolved against --base-path, so url("origin.git") serves dir/origin.git.
  std::string url(const std::string& name) const { return "git://127.0.0.1:" + std::to_string(port_) + "/" + name; }

 private:
  int port_;
  test::Process daemon_;
};

// Compares the whole error chain through full_text. A failed ASSERT returns only from this helper,
// so the calling test goes on.
void expect_error(const Status& s, const std::string& text) {
  ASSERT_FALSE(s.has_value()) << "expected: " << text;
  EXPECT_EQ(s.error().full_text(), text);
}

}  // namespace

TEST(RemoteOps, FetchPullAndPushAgainstALocalOrigin) {
  Remotes r;
  const std::string moved = r.advance_origin("from theirs\n");
  ASSERT_TRUE(remote::run_fetch(r.mine_root, std::nullopt));
  // Fetch moves origin/main to the new commit but leaves mine's HEAD behind.
  EXPECT_EQ(r.head(r.mine_root, "origin/main"), moved);
  EXPECT_NE(r.head(r.mine_root), moved);

  ASSERT_TRUE(remote::run_pull(r.mine_root, std::nullopt));  // fast-forward
  EXPECT_EQ(r.head(r.mine_root), moved);
  std::ifstream f(r.mine_root + "/f.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "from theirs\n");
  // The reflog entry shows that main was moved by the pull as a fast-forward.
  EXPECT_NE(Remotes::git(r.mine_root, "reflog -1 main").find("pull: Fast-forward"), std::string::npos);
  ASSERT_TRUE(remote::run_pull(r.mine_root, std::nullopt));  // up to date: nothing changes
  EXPECT_EQ(r.head(r.mine_root), moved);

  Remotes::write(r.mine_root, "g.txt", "mine\n");
  Remotes::git(r.mine_root, "add g.txt");
  Remotes::git(r.mine_root, "commit -q -m mine");
  ASSERT_TRUE(remote::run_push(r.mine_root, std::nullopt));
  // Reads main inside the bare origin to confirm that the push landed.
  EXPECT_EQ(trimmed(test::run_shell("git -C " + sh_quote(r.origin) + " rev-parse main").out), r.head(r.mine_root));
}

// The blocks on q share one repository and run in order. The local edit is reverted before the
// detached case, and the branch lonely is created from that detached HEAD.
TEST(RemoteOps, PullRefusals) {
  Remotes r;
  {  // diverged
    r.advance_origin("theirs\n");
    Remotes::write(r.mine_root, "g.txt", "mine\n");
    Remotes::git(r.mine_root, "add g.txt");
    Remotes::git(r.mine_root, "commit -q -m mine");
    // Both sides have a commit the other lacks, so the fast-forward-only pull refuses with git's
    // message.
    expect_error(remote::run_pull(r.mine_root, std::nullopt), "fatal: Not possible to fast-forward, aborting.");
  }
  Remotes q;
  {  // a local change in the way: the branch is not moved
    const std::string before = q.head(q.mine_root);
    q.advance_origin("theirs\n");
    Remotes::write(q.mine_root, "f.txt", "local edit\n");
    auto pulled = remote::run_pull(q.mine_root, std::nullopt);
    ASSERT_FALSE(pulled);
    // The file and what to do, in git's words.
    EXPECT_EQ(pulled.error().full_text(),
              "error: Your local changes to the following files would be overwritten by merge:\n\tf.txt\nPlease "
              "commit your changes or stash them before you merge.\nAborting");
    // git's own ff-only merge in the same state reports the same file, which ties the expected
    // text to git's wording.
    const auto git = test::run_shell("git -C " + sh_quote(q.mine_root) + " merge --ff-only origin/main 2>&1");
    EXPECT_NE(git.status, 0);
    EXPECT_NE(git.out.find("Your local changes to the following files would be overwritten by merge:\n\tf.txt"),
              std::string::npos)
        << git.out;
    // The refused pull must leave HEAD at the commit it had before.
    EXPECT_EQ(q.head(q.mine_root), before);
  }
  {  // detached: fails only after the fetch succeeded
    // Restores f.txt so that the detached HEAD is the only obstacle left.
    Remotes::git(q.mine_root, "checkout -q -- f.txt");
    Remotes::git(q.mine_root, "checkout -q --detach");
    const std::string moved = q.advance_origin("again\n");
    expect_error(remote::run_pull(q.mine_root, std::nullopt), "not on a branch — cannot pull");
    // origin/main is at the new commit, which proves the fetch half ran before the refusal.
    EXPECT_EQ(q.head(q.mine_root, "origin/main"), moved);
    expect_error(remote::run_push(q.mine_root, std::nullopt),
                 "fatal: You are not currently on a branch.\nTo push the history leading to the current (detached "
                 "HEAD)\nstate now, use\n\n    git push origin HEAD:<name-of-remote-branch>");
  }
  {  // no upstream
    Remotes::git(q.mine_root, "checkout -q -b lonely");
    auto pulled = remote::run_pull(q.mine_root, std::nullopt);
    ASSERT_FALSE(pulled);
    // outermost is only the top message of the error chain, which names the branch.
    EXPECT_EQ(pulled.error().outermost(), "branch lonely has no upstream");
  }
}

TEST(RemoteOps, RemoteChoice) {
  test::TestRepo repo;
  repo.commit_file("f.txt", "1\n", "first");
  // The repository is reopened for each check so that the remotes just added on the command line
  // are read.
  auto open = [&] { return open_repository(repo.root()); };
  {
    auto r = open();
    EXPECT_EQ(remote::choose_remote(r->get(), std::nullopt).error().outermost(), "no remotes configured");
  }
  repo.git("remote add backup /nowhere/b");
  repo.git("remote add mirror /nowhere/m");
  {
    auto r = open();
    // With no remote named origin, backup is chosen over mirror.
    EXPECT_EQ(*remote::choose_remote(r->get(), std::nullopt), "backup");
  }
  repo.git("remote add origin /nowhere/o");
  auto r = open();
  EXPECT_EQ(*remote::choose_remote(r->get(), std::nullopt), "origin");
  EXPECT_EQ(*remote::choose_remote(r->get(), std::string("mirror")), "mirror");
  EXPECT_EQ(remote::choose_remote(r->get(), std::string("upstream")).error().outermost(), "no remote named upstream");
  // An empty name is looked up like any other and fails with the same message.
  EXPECT_EQ(remote::choose_remote(r->get(), std::string("")).error().outermost(), "no remote named ");
  expect_error(remote::run_fetch(repo.root(), std::string("upstream")), "no remote named upstream");
  auto failed = remote::run_fetch(repo.root(), std::nullopt);
  ASSERT_FALSE(failed);
  // The fetch from a path that does not exist fails; its outermost message names the command, and
  // git's own reason lies deeper in the chain.
  EXPECT_EQ(failed.error().outermost(), "git fetch origin");
}

TEST(RemoteOps, PushRejectedByTheServerCarriesTheWholeChain) {
  Remotes r;
  const std::string hook = r.origin + "/hooks/pre-receive";
  // The hook must be executable (chmod 0755), or git ignores it and the push would succeed.
  std::ofstream(hook) << "#!/bin/sh\necho 'policy says no' >&2\nexit 1\n";
  ::chmod(hook.c_str(), 0755);
  GitDaemon daemon(r.dir.path());
  Remotes::git(r.mine_root, "remote set-url origin " + daemon.url("origin.git"));
  Remotes::write(r.mine_root, "g.txt", "mine\n");
  Remotes::git(r.mine_root, "add g.txt");
  Remotes::git(r.mine_root, "commit -q -m mine");
  // The chain holds the command, the rejected ref with the hook reason, and the hook's stderr line
  // as a remote message.
  expect_error(
      remote::run_push(r.mine_root, std::nullopt),
      "git push origin main: remote rejected refs/heads/main: pre-receive hook declined (remote: policy says no)");
  // Fetching over the same daemon works.
  std::remove(hook.c_str());
  // advance_origin pushes into the same repository, so the hook is removed first or that push
  // would be declined too.
  r.advance_origin("theirs\n");
  EXPECT_TRUE(remote::run_fetch(r.mine_root, std::nullopt));
}

TEST(RemoteJobs, WindowStartedFetchEndsWhenCollected) {
  Remotes r;
  const std::string moved = r.advance_origin("x\n");
  auto app = test::app_on(r.mine_root);
  // The start returns at once. While that job runs, a second start is refused with the wait
  // message.
  ASSERT_TRUE(app->start_remote_operation(RemoteKind::Fetch, std::nullopt, std::nullopt));
  EXPECT_EQ(app->start_remote_operation(RemoteKind::Pull, std::nullopt, std::nullopt).error(),
            "Wait for the current remote operation to finish.");
  // The app learns of the end only when polled; remote_op empties once the result is collected.
  ASSERT_TRUE(test::eventually([&] {
    app->poll_remote_worker();
    return !app->remote_op.has_value();
  }));
  EXPECT_FALSE(app->notice);
  bool found = false;
  // Branch rows hold a seven-character short id, so the full id is cut to match.
  for (const auto& b : app->snapshot.branches) found |= b.name == "origin/main" && b.target_short == moved.substr(0, 7);
  EXPECT_TRUE(found) << "the snapshot was reloaded after the fetch";
}

namespace {

// The real remote operation, held back until the test lets it start.
std::shared_ptr<std::atomic<bool>> hold_real_worker(SelvaneApp& app) {
  // The flag is shared by the test and the worker thread and lives as long as either copy. real
  // captures the previous factory by value, so the wrapper calls it rather than itself. The body
  // sleeps in 1 ms steps until the flag is set.
  auto release = std::make_shared<std::atomic<bool>>(false);
  app.worker_body_for = [release, real = app.worker_body_for](std::string path, RemoteKind kind,
                                                              std::optional<std::string> name) {
    auto body = real(path, kind, name);
    return [release, body]() -> Status {
      while (!release->load()) ::usleep(1000);
      return body();
    };
  };
  return release;
}

}  // namespace

TEST(RemoteJobs, LifecycleReportsRunningOnceThenTheOutcomeOnce) {
  Remotes r;
  auto app = test::app_on(r.mine_root);
  auto release = hold_real_worker(*app);
  const ActionId id{1, 2, 3};
  // The remote "nope" does not exist, so once released the job must fail.
  ASSERT_EQ(dispatch_with_lifecycle(*app, 1, "selvane.operation", R"({"Fetch":{"remote":"nope"}})", id),
            DispatchResult::handled());
  // An id with no job reports Nothing.
  EXPECT_EQ(app->remote_lifecycle_status(ActionId{9}).kind, LifecycleStatus::Nothing);
  const LifecycleStatus running = app->remote_lifecycle_status(id);
  EXPECT_EQ(running.kind, LifecycleStatus::Running);
  EXPECT_EQ(running.label_or_code, "git.remote");
  EXPECT_EQ(running.text, "Working with remote…");
  // Running is reported once; asking again while the job still runs gives Nothing.
  EXPECT_EQ(app->remote_lifecycle_status(id).kind, LifecycleStatus::Nothing);
  release->store(true);
  LifecycleStatus final_report;
  ASSERT_TRUE(test::eventually([&] {
    final_report = app->remote_lifecycle_status(id);
    return final_report.kind != LifecycleStatus::Nothing;
  }));
  // The outcome is reported once, with the failure text as the window notice too.
  EXPECT_EQ(final_report.kind, LifecycleStatus::Failed);
  EXPECT_EQ(final_report.label_or_code, "git.remote_failed");
  EXPECT_EQ(final_report.text, "no remote named nope");
  EXPECT_EQ(app->notice, "no remote named nope");
  EXPECT_EQ(app->remote_lifecycle_status(id).kind, LifecycleStatus::Nothing);
  // A new operation may start now, and this one succeeds.
  ASSERT_EQ(dispatch_with_lifecycle(*app, 1, "selvane.operation", R"({"Fetch":{"remote":"origin"}})", id),
            DispatchResult::handled());
  ASSERT_TRUE(test::eventually([&] {
    final_report = app->remote_lifecycle_status(id);
    return final_report.kind == LifecycleStatus::Succeeded || final_report.kind == LifecycleStatus::Failed;
  }));
  EXPECT_EQ(final_report.kind, LifecycleStatus::Succeeded);
  // The success clears the notice left by the earlier failure.
  EXPECT_FALSE(app->notice);
}

TEST(RemoteJobs, AWorkerThatEndsWithoutSendingIsReported) {
  Remotes r;
  auto app = test::app_on(r.mine_root);
  // The body throws instead of returning a Status, so the worker ends without sending a result.
  app->worker_body_for = [](std::string, RemoteKind, std::optional<std::string>) {
    return []() -> Status { throw std::runtime_error("transport blew up"); };
  };
  ASSERT_TRUE(app->start_remote_operation(RemoteKind::Push, std::nullopt, std::nullopt));
  ASSERT_TRUE(test::eventually([&] {
    app->poll_remote_worker();
    return !app->remote_op.has_value();
  }));
  EXPECT_EQ(app->notice, "The remote worker stopped unexpectedly. Check repository state before retrying.");
}

// An operation started through automation whose host never asks again: the
// window's own turns collect it, so the window is not left busy, and the
// outcome still waits for the host should it ask after all.
TEST(RemoteJobs, ALifecycleJobNeverPolledEndsOnTheWindowsTurn) {
  Remotes r;
  auto app = test::app_on(r.mine_root);
  auto release = hold_real_worker(*app);
  vanto_ui::persist::Document document;
  // layout must run before wants_frames is read; here it starts false so the later true comes from
  // the job alone.
  app->layout(vanto_ui::Rect{0, 0, 1280, 800});  // a wide window: the flap is at rest
  ASSERT_FALSE(app->wants_frames());
  const ActionId id{7};
  ASSERT_EQ(dispatch_with_lifecycle(*app, 1, "selvane.operation", R"({"Fetch":{"remote":"nope"}})", id),
            DispatchResult::handled());
  // Even with no poll from the host, the window's turn sees the running job and keeps asking for
  // frames.
  app->sync_document(document);
  EXPECT_TRUE(app->wants_frames()) << "the window keeps turning while the job runs";
  // While the job runs, refuse_if_busy reports true.
  EXPECT_TRUE(app->refuse_if_busy());
  release->store(true);
  ASSERT_TRUE(test::eventually([&] {
    app->sync_document(document);  // the window's turn, nothing else
    return !app->remote_op.has_value();
  }));
  EXPECT_FALSE(app->wants_frames());
  EXPECT_EQ(app->notice, "no remote named nope");
  EXPECT_FALSE(app->refuse_if_busy());
  // A second operation may start without the first being asked about...
  ASSERT_TRUE(app->start_remote_operation(RemoteKind::Fetch, std::nullopt, std::nullopt));
  ASSERT_TRUE(test::eventually([&] {
    app->sync_document(document);
    return !app->remote_op.has_value();
  }));
  // ...and the first one's outcome is still told, once.
  const LifecycleStatus late = app->remote_lifecycle_status(id);
  EXPECT_EQ(late.kind, LifecycleStatus::Failed);
  EXPECT_EQ(late.text, "no remote named nope");
  EXPECT_EQ(app->remote_lifecycle_status(id).kind, LifecycleStatus::Nothing);
}

// An HTTP failure carries curl's reason, the one git prints for the same URL.
TEST(RemoteOps, HttpFailureKeepsCurlsReason) {
  test::TestRepo repo;
  repo.commit_file("f.txt", "1\n", "first");
  // free_tcp_port is used only for its number; no server is started on it, so the connection is
  // refused.
  const int port = test::free_tcp_port();  // nothing listens there
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x.git";
  repo.git("remote add origin " + url);
  const std::string reason = "Failed to connect to 127.0.0.1 port " + std::to_string(port);
  // git's own output on this system gives the reason text that the app's error chain must start
  // with.
  const auto git = test::run_shell("git -C " + sh_quote(repo.root()) + " fetch origin 2>&1");
  EXPECT_NE(git.status, 0);
  EXPECT_NE(git.out.find(reason), std::string::npos) << git.out;
  auto fetched = remote::run_fetch(repo.root(), std::nullopt);
  ASSERT_FALSE(fetched);
  EXPECT_TRUE(fetched.error().full_text().starts_with("git fetch origin: Git HTTP request failed: " + reason))
      << fetched.error().full_text();
}
