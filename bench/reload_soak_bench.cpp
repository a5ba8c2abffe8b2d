// Memory over a long session: 2,000 stage and unstage clicks, each with the
// reload the window does after it (every fiftieth followed by a full read, as
// F5 or coming back to the window gives), on a repository with 22 remotes,
// branches tracking them and insteadOf rules. Prints the resident memory at
// the start, the middle and the end; flat is the goal.
//
// For comparison, in a child process: twenty reads of the remotes and
// upstreams through git_remote_list, git_remote_lookup and
// git_branch_upstream, which in libgit2 1.5 leak on every call (the same
// count as the soak would exhaust the machine's memory).
//
//   build/bench/reload_soak_bench [operations]
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/selvane_app.h"
#include "bench_util.h"
#include "repo/git/git_handles.h"
#include "repo/git/repository.h"

namespace {

constexpr int kRemotes = 22;

double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  long pages_total = 0, pages_resident = 0;
  statm >> pages_total >> pages_resident;
  return static_cast<double>(pages_resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void build_repository(const std::string& root) {
  const std::string git = "git -C " + bench::quote(root) + " ";
  bench::sh("git init -q -b main " + bench::quote(root));
  bench::sh(git + "config user.name Bench && " + git + "config user.email bench@example.com");
  for (int f = 0; f < 20; ++f) bench::sh("seq 1 200 > " + bench::quote(root + "/file" + std::to_string(f) + ".txt"));
  bench::sh(git + "add -A && " + git + "commit -q -m base");
  bench::sh(git + "config url.https://mirror.example.com/.insteadOf mirror:");
  for (int r = 0; r < kRemotes; ++r) {
    const std::string name = "remote" + std::to_string(r);
    bench::sh(git + "remote add " + name + " mirror:project" + std::to_string(r) + ".git");
    bench::sh(git + "update-ref refs/remotes/" + name + "/main HEAD");
    bench::sh(git + "branch -q track" + std::to_string(r) + " && " + git + "branch -q --set-upstream-to=" + name +
              "/main track" + std::to_string(r));
  }
  bench::sh(git + "tag v1 && " + git + "tag -a v2 -m release");
  bench::sh("echo changed >> " + bench::quote(root + "/file0.txt"));
}

// The reads a load made before: every remote listed and looked up, and the
// upstream of every branch (which looks its remote up again).
void old_reads(const std::string& root, int times) {
  auto repo = selvane::open_repository(root);
  for (int i = 0; i < times; ++i) {
    selvane::GitStrArray names;
    if (git_remote_list(&names.arr, repo->get()) != 0) continue;
    for (size_t n = 0; n < names.arr.count; ++n) {
      git_remote* remote = nullptr;
      if (git_remote_lookup(&remote, repo->get(), names.arr.strings[n]) == 0) git_remote_free(remote);
    }
    git_branch_iterator* iter = nullptr;
    if (git_branch_iterator_new(&iter, repo->get(), GIT_BRANCH_LOCAL) != 0) continue;
    git_reference* branch = nullptr;
    git_branch_t type;
    while (git_branch_next(&branch, &type, iter) == 0) {
      git_reference* upstream = nullptr;
      if (git_branch_upstream(&upstream, branch) == 0) git_reference_free(upstream);
      git_reference_free(branch);
    }
    git_branch_iterator_free(iter);
  }
}

// Growth of the resident set over `times` old-style reads, in a child.
double old_growth_mb(const std::string& root, int times) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    old_reads(root, 1);
    const double before = resident_mb();
    old_reads(root, times);
    const double growth = resident_mb() - before;
    (void)!::write(fds[1], &growth, sizeof growth);
    ::_exit(0);
  }
  ::close(fds[1]);
  double growth = -1;
  (void)!::read(fds[0], &growth, sizeof growth);
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return growth;
}

}  // namespace

int main(int argc, char** argv) {
  const int operations = argc > 1 ? std::atoi(argv[1]) : 2000;
  bench::TempDir dir;
  const std::string root = dir.path() + "/repo";
  build_repository(root);

  auto snap = selvane::load_snapshot(root, nullptr);
  if (!snap || snap->remotes.size() != kRemotes) {
    std::fprintf(stderr, "the repository did not load with its %d remotes\n", kRemotes);
    return 1;
  }
  selvane::app::SelvaneApp app(std::move(*snap));
  app.repo_root = root;
  // Warm-up: the first reads fill the caches that are kept for the process.
  for (int i = 0; i < 20; ++i) app.stage_entry(i % 2 == 0 ? 1 : 0, 0);
  app.refresh();

  const double start = resident_mb();
  double middle = 0;
  int refused = 0;
  for (int i = 1; i <= operations; ++i) {
    // file0.txt moves between the unstaged and the staged list.
    const uint8_t area = app.snapshot.unstaged.empty() ? 0 : 1;
    app.stage_entry(area, 0);
    if (app.notice) ++refused;
    if (i % 50 == 0) app.refresh();
    if (i == operations / 2) middle = resident_mb();
  }
  const double end = resident_mb();
  std::printf("reload soak, %d stage/unstage operations with reloads (a full read every 50), %d remotes\n", operations,
              kRemotes);
  std::printf("  resident memory: start %.1f MB, middle %.1f MB, end %.1f MB (end/start %.3f)\n", start, middle, end,
              end / start);
  if (refused) std::printf("  %d operations set a notice\n", refused);
  constexpr int kOldReads = 20;
  const double old = old_growth_mb(root, kOldReads);
  std::printf(
      "  for comparison, %d reads of the remotes and upstreams through libgit2's remote lookups: +%.1f MB "
      "(%.2f MB a read)\n",
      kOldReads, old, old / kOldReads);
  return 0;
}
