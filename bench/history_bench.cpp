// The history window on generated histories of 100,000 and 1,000,000 commits
// (bench/gen_history.sh, cached), against the git CLI listing the same window
// in the same run:
//   git log --date-order --format=%H -400 HEAD --branches --remotes
// "window" is what a snapshot load spends on the history: open the repository,
// walk, read the 400 shown commits. It is compared with git listing only the
// ids (which, with a commit-graph, reads no commit at all) and with git
// printing the fields a row shows. "walk" is the walk alone (opening the
// repository included, a tenth of a millisecond). Peak resident memory is measured in a child process that does
// one window load, next to git's for the same listing. Last, the whole
// snapshot load against the git CLI reading the same (bench_util.h).
//
//   build/bench/history_bench [--quick]   (--quick: the 100,000-commit history only)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>

#include "bench_util.h"
#include "repo/history/history_walk.h"
#include "repo/git/repository.h"
#include "repo/snapshot.h"
#include "repo/load/snapshot_parts.h"
#include "repo/load/snapshot_reader.h"
#include "toolkit/format.h"

namespace {

std::string capture(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) throw std::runtime_error("cannot start: " + command);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (::pclose(p) != 0) throw std::runtime_error("command failed: " + command);
  return out;
}

std::string history(int commits, bool graph) {
  std::string path = capture("bash " + bench::quote(std::string(SELVANE_SOURCE_DIR) + "/bench/gen_history.sh") + " " +
                             std::to_string(commits) + (graph ? " graph" : ""));
  while (!path.empty() && path.back() == '\n') path.pop_back();
  return path;
}

selvane::RepoSnapshot window_on(git_repository* repo) {
  selvane::RepoSnapshot s;
  // Without reference labels: git's listing does not decorate either.
  selvane::load::read_history(repo, {}, vanto_ui::format::relative, s);
  return s;
}

selvane::RepoSnapshot window(const std::string& root) {
  auto repo = selvane::open_repository(root);
  if (!repo) throw std::runtime_error("cannot open " + root);
  return window_on(repo->get());
}

std::string git_log(const std::string& root, const char* format = "%H") {
  return "git -C " + bench::quote(root) + " log --date-order --format='" + format + "' -400 HEAD --branches --remotes";
}
// What a row shows of each commit, so that git reads the commits as well.
constexpr const char* kRowFormat = "%H %P %an %ae %ct %s %b";

// The median time of each piece of work, running them in turns after one
// warm-up round.
std::vector<double> interleaved_medians_ms(int runs, const std::vector<std::function<void()>>& works) {
  for (const auto& work : works) work();
  std::vector<std::vector<double>> times(works.size());
  for (int r = 0; r < runs; ++r)
    for (size_t w = 0; w < works.size(); ++w) {
      const auto start = std::chrono::steady_clock::now();
      works[w]();
      times[w].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  std::vector<double> out;
  for (auto& t : times) {
    std::sort(t.begin(), t.end());
    out.push_back(t[t.size() / 2]);
  }
  return out;
}

// Peak resident set of a child that runs `work` once, in MB.
double child_peak_mb(const std::function<void()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    work();
    ::_exit(0);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss / 1024.0;
}

void check_same_list(const std::string& root) {
  std::string ours;
  for (const auto& c : window(root).commits) ours += c.id + "\n";
  if (ours != capture(git_log(root))) throw std::runtime_error("the window differs from git log in " + root);
}

void measure(const char* label, const std::string& root, int runs) {
  check_same_list(root);
  // Taken in turns, so that a burst of load on the machine hits all alike.
  // The walk gets a fresh handle each time, as the window does: libgit2's
  // caches would otherwise hold the history after the first run.
  selvane::HistoryWalk last;
  const auto medians = interleaved_medians_ms(
      runs, {[&] { window(root); }, [&] { bench::sh(git_log(root) + " >/dev/null"); },
             [&] { bench::sh(git_log(root, kRowFormat) + " >/dev/null"); },
             [&] { last = selvane::walk_history(selvane::open_repository(root)->get(), 400); },
             [&] { selvane::load_snapshot(root, vanto_ui::format::relative); },
             [&] { bench::sh("cd " + bench::quote(root) + " && " + bench::kGitSnapshotScript); }});
  const double ours = medians[0], theirs = medians[1], theirs_rows = medians[2], walk = medians[3];
  const double load = medians[4], load_cli = medians[5];
  const double our_mb = child_peak_mb([&] { window(root); });
  const double git_mb = child_peak_mb(
      [&] { ::execlp("sh", "sh", "-c", (git_log(root) + " >/dev/null").c_str(), static_cast<char*>(nullptr)); });
  std::printf(
      "%s\n  window %7.1f ms   git log %%H %7.1f ms (ratio %4.2f)   git log with row fields %7.1f ms (ratio %4.2f)\n"
      "  walk alone %7.1f ms, %zu commits read   peak memory %5.1f MB, git log %%H %5.1f MB\n",
      label, ours, theirs, ours / theirs, theirs_rows, ours / theirs_rows, walk, last.commits_read, our_mb, git_mb);
  std::printf("  whole snapshot load %7.1f ms   git CLI reading the same %7.1f ms (ratio %4.2f)\n", load, load_cli,
              load / load_cli);
}

// The window's reads through one kept handle (as the window reads a
// repository it has open) against a fresh handle for each.
void measure_kept_handle(const char* label, const std::string& root, int runs) {
  std::printf("%s, kept handle against a fresh one\n", label);
  auto kept = selvane::open_repository(root);
  selvane::SnapshotReader reader(root);
  const auto medians = interleaved_medians_ms(runs, {[&] { window(root); }, [&] { window_on(kept->get()); },
                                                     [&] { selvane::load_snapshot(root, vanto_ui::format::relative); },
                                                     [&] { reader.load(vanto_ui::format::relative); }});
  std::printf("  first 400 commits: fresh handle %7.1f ms, kept handle %7.1f ms (kept/fresh %4.2f)\n", medians[0],
              medians[1], medians[1] / medians[0]);
  std::printf("  whole load:        fresh handle %7.1f ms, kept handle %7.1f ms (kept/fresh %4.2f)\n", medians[2],
              medians[3], medians[3] / medians[2]);
}

// Peak resident memory of a whole load, in a child, next to git's for the
// same reading.
void measure_load_memory(const char* label, const std::string& root) {
  const double ours = child_peak_mb([&] { selvane::load_snapshot(root, vanto_ui::format::relative); });
  const double cli = child_peak_mb([&] {
    ::execlp("sh", "sh", "-c", ("cd " + bench::quote(root) + " && " + bench::kGitSnapshotScript).c_str(),
             static_cast<char*>(nullptr));
  });
  std::printf("%s\n  whole load peak memory %5.1f MB (the largest git command of the same reading %5.1f MB)\n", label,
              ours, cli);
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  selvane::ensure_libgit2();
  std::cout << "generating or finding the cached histories..." << std::endl;
  measure("100,000 commits, no graph", history(100000, false), 5);
  measure("100,000 commits, commit-graph", history(100000, true), 15);
  measure_kept_handle("100,000 commits, commit-graph", history(100000, true), 15);
  measure_kept_handle("100,000 commits, no graph", history(100000, false), 5);
  measure_load_memory("200,000 commits, commit-graph", history(200000, true));
  measure_load_memory("200,000 commits, no graph", history(200000, false));
  if (!quick) {
    measure("1,000,000 commits, commit-graph", history(1000000, true), 15);
    measure("1,000,000 commits, no graph", history(1000000, false), 3);
  }
  return 0;
}
