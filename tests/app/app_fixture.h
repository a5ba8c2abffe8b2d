#pragma once
// Helpers for application tests: the environment guard (env_guard.h), a working-directory guard,
// an application opened on a real temporary repository, a held remote job.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/selvane_app.h"
#include "env_guard.h"
#include "fixture.h"
#include "repo/snapshot.h"
#include "snapshot_print.h"
#include "toolkit/format.h"

namespace selvane::test {

class CwdGuard {
 public:
  explicit CwdGuard(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CwdGuard() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

// An application on the repository at `root`, as the factory makes it.
inline std::unique_ptr<app::SelvaneApp> app_on(const std::string& root) {
  auto snap = load_snapshot(root, vanto_ui::format::relative);
  EXPECT_TRUE(snap.has_value());
  auto a = std::make_unique<app::SelvaneApp>(snap ? std::move(*snap) : RepoSnapshot{});
  a->repo_root = root;
  return a;
}

// A remote operation that runs until the test lets it finish.
struct HeldWorker {
  std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
  void start(app::SelvaneApp& a) {
    a.worker_body_for = [flag = release](const std::string&, remote::RemoteKind, const std::optional<std::string>&) {
      return [flag]() -> Status {
        while (!flag->load()) ::usleep(1000);
        return {};
      };
    };
    ASSERT_TRUE(a.start_remote_operation(remote::RemoteKind::Fetch, std::nullopt, std::nullopt));
  }
  ~HeldWorker() { release->store(true); }
};

// Holds every read of the repository back until released (or until the end
// of the test). A read the app has given up on still runs to its end once
// released; the end of the test waits for that (up to five seconds), so that
// no read is still working while the process exits.
struct HeldReads {
  std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<int>> running = std::make_shared<std::atomic<int>>(0);
  // A read has entered the step it is held at.
  std::shared_ptr<std::atomic<bool>> reached = std::make_shared<std::atomic<bool>>(false);

  // Lives as long as the read's work does: the job's thread drops it last.
  struct Running {
    std::shared_ptr<std::atomic<int>> count;
    explicit Running(std::shared_ptr<std::atomic<int>> c) : count(std::move(c)) { ++*count; }
    ~Running() { --*count; }
  };

  // Before the read starts, or with `at`, as the read enters that step.
  void hold(app::SelvaneApp& a, std::optional<LoadStep> at = std::nullopt) { hold(a.loads, at); }
  void hold(app::SnapshotLoads& loads, std::optional<LoadStep> at = std::nullopt) {
    loads.wrap_read = [flag = release, count = running, got_there = reached,
                       at](app::LoadJob::Work work) -> app::LoadJob::Work {
      return [flag, at, got_there, token = std::make_shared<Running>(count),
              work = std::move(work)](LoadProgress& progress) {
        if (!at) {
          while (!flag->load()) ::usleep(1000);
        } else {
          progress.on_enter = [flag, at, got_there](LoadStep step) {
            if (step != *at) return;
            got_there->store(true);
            while (!flag->load()) ::usleep(1000);
          };
        }
        return work(progress);
      };
    };
  }
  ~HeldReads() {
    release->store(true);
    for (int i = 0; i < 500 && running->load() > 0; ++i) ::usleep(10000);
  }
};

// Polls `done` until it holds or five seconds pass.
template <class Pred>
bool eventually(Pred done) {
  // The limit only ends a test that already failed: a machine under load
  // (sanitizers, parallel builds) may take many seconds to get there.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < limit) {
    if (done()) return true;
    ::usleep(10000);
  }
  return done();
}

}  // namespace selvane::test
