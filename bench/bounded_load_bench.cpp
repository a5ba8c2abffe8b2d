// Loads that must stay bounded whatever the working tree holds, each as a
// whole process (start, snapshot load, exit) against `git status -uall
// --porcelain=v2` run the same way in the same run: wall time (median) and
// peak resident memory.
//   - 1,000, 10,000 and 100,000 untracked files (empty, in folders of 1,000);
//   - 100,000 tracked files, every one modified;
//   - one 300 MB untracked text file.
// Then the discard of a 1.5 GB untracked file, which saves it first, as a
// whole process against `git hash-object -w` of the same file (git streams
// a file that large into its store): wall time and peak resident memory.
// For the untracked cases also: libgit2's status list with its untracked
// files, as a whole process (how the load found them before it walked the
// tree itself), and staging one file followed by the reload of its paths
// against `git add` and `git status` of the same file.
// Last, in this process: the diff of a 30 MiB untracked text file read on
// request (past the load's bound) against `git diff --no-index` of it.
// The generated repositories are kept in SELVANE_BENCH_CACHE (default
// bench-data in the working directory) between runs.
//   bounded_load_bench [--runs N] [--only NAME]
//   bounded_load_bench --load PATH     (the measured child: loads and exits)
//   bounded_load_bench --status PATH   (the child that only builds the status list)
//   bounded_load_bench --discard PATH FILE   (the child that discards FILE)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_util.h"
#include "repo/diff/diff_collect.h"
#include "repo/git/git_handles.h"
#include "repo/ops/local_ops.h"
#include "repo/snapshot.h"
#include "repo/load/snapshot_reader.h"

namespace fs = std::filesystem;

namespace {

struct Run {
  double ms = 0;
  long rss_kb = 0;
};

// Runs argv as a child with its output discarded; wall time and peak RSS.
Run run_child(const std::vector<std::string>& args, const std::string& dir) {
  std::fflush(stdout);  // or the child prints what is buffered again
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) _exit(127);
    std::FILE* null = std::freopen("/dev/null", "w", stdout);
    (void)null;
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("child failed: " + args[0]);
  return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(), usage.ru_maxrss};
}

Run median_run(int runs, const std::vector<std::string>& args, const std::string& dir) {
  run_child(args, dir);  // warm the file system cache
  std::vector<Run> all;
  for (int i = 0; i < runs; ++i) all.push_back(run_child(args, dir));
  std::sort(all.begin(), all.end(), [](const Run& a, const Run& b) { return a.ms < b.ms; });
  Run mid = all[all.size() / 2];
  for (const Run& r : all) mid.rss_kb = std::max(mid.rss_kb, r.rss_kb);
  return mid;
}

std::string git(const std::string& root) { return "git -C " + bench::quote(root) + " "; }

void init_repo(const std::string& root) {
  bench::sh("git init -q -b main " + bench::quote(root));
  bench::sh(git(root) + "config user.name Bench && " + git(root) + "config user.email bench@example.com");
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

void build_untracked(const std::string& root, int folders) {
  init_repo(root);
  bench::sh(git(root) + "commit -q --allow-empty -m init");
  for (int d = 0; d < folders; ++d) {
    const std::string dir = root + "/new/d" + std::to_string(d);
    fs::create_directories(dir);
    for (int f = 0; f < 1000; ++f) write_file(dir + "/f" + std::to_string(f) + ".txt", "");
  }
}

void build_modified(const std::string& root) {
  init_repo(root);
  std::string s = "commit refs/heads/main\ncommitter Bench <bench@example.com> 1600000000 +0000\ndata 5\nfiles\n";
  for (int d = 0; d < 100; ++d)
    for (int f = 0; f < 1000; ++f) {
      const std::string content = "line " + std::to_string(d * 1000 + f) + "\n";
      s += "M 100644 inline d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt\ndata " +
           std::to_string(content.size()) + "\n" + content + "\n";
    }
  bench::pipe_to(git(root) + "fast-import --quiet", s);
  bench::sh(git(root) + "reset -q --hard main");
  for (int d = 0; d < 100; ++d)
    for (int f = 0; f < 1000; ++f)
      write_file(root + "/d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt",
                 "line " + std::to_string(d * 1000 + f) + " changed\n");
  bench::sh(git(root) + "update-index -q --refresh >/dev/null || true");
}

void build_large_file(const std::string& root) {
  init_repo(root);
  bench::sh(git(root) + "commit -q --allow-empty -m init");
  std::ofstream out(root + "/big.log", std::ios::binary);
  const std::string line = "2026-01-01 12:00:00 a line of a long log file that nobody meant to commit\n";
  for (size_t written = 0; written < 300u * 1000 * 1000; written += line.size()) out << line;
}

struct Case {
  const char* name;
  void (*build)(const std::string&);
  bool untracked;  // also measured: the status list alone, and a stage with its reload
};

// libgit2's own way to the untracked files: the status list that includes them.
int status_list_only(const char* path) {
  git_repository* raw = nullptr;
  if (git_repository_open(&raw, path) != 0) return 1;
  selvane::RepoPtr repo(raw);
  git_status_options opts;
  git_status_options_init(&opts, GIT_STATUS_OPTIONS_VERSION);
  opts.flags =
      GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS | GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX;
  git_status_list* list = nullptr;
  if (git_status_list_new(&list, repo.get(), &opts) != 0) return 1;
  std::printf("%zu\n", git_status_list_entrycount(list));
  git_status_list_free(list);
  return 0;
}

// Median milliseconds of `timed`, each run followed by `undo`, which is not timed.
double median_with_undo(int runs, const std::function<void()>& timed, const std::function<void()>& undo) {
  std::vector<double> times;
  for (int i = 0; i <= runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    timed();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    undo();
    if (i > 0) times.push_back(ms);  // the first warms the caches
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Staging one untracked file and reading the snapshot again after it, as the
// window does after a click on its row, against git doing the same.
void stage_and_reload(int runs, const std::string& root) {
  const std::string file = "new/d0/f7.txt";
  selvane::SnapshotReader reader(root);
  const auto before = reader.load({});
  if (!before) throw std::runtime_error("cannot load " + root);
  const auto unstage = [&] { bench::sh(git(root) + "reset -q -- " + file); };
  size_t staged = 0;
  const double ours = median_with_undo(
      runs,
      [&] {
        if (!selvane::stage_path(root, file)) throw std::runtime_error("cannot stage " + file);
        const auto after = reader.reload_paths(*before, {file}, {});
        staged = after ? after->staged.size() : 0;
      },
      unstage);
  if (staged != 1) throw std::runtime_error("the reload does not show the staged file");
  const double theirs = median_with_undo(
      runs,
      [&] { bench::sh(git(root) + "add -- " + file + " && " + git(root) + "status -uall --porcelain=v2 >/dev/null"); },
      unstage);
  std::printf("  %-18s stage one file and reload: selvane %8.1f ms   git add + status %8.1f ms   ratio %.2f\n", "",
              ours, theirs, ours / theirs);
}

// A file past the load's bound, read whole when the user asks, as the window
// reads it (on its own thread, so this is the wait after the click).
void shown_on_request(int runs, const fs::path& cache) {
  const fs::path root = cache / "bounded-on-request";
  const std::string file = "request.log";
  if (!fs::exists(root / ".git" / "bench-complete")) {
    fs::remove_all(root);
    fs::create_directories(root);
    init_repo(root.string());
    bench::sh(git(root.string()) + "commit -q --allow-empty -m init");
    std::ofstream out(root / file, std::ios::binary);
    const std::string line = "2026-01-01 12:00:00 a line of a long log file that nobody meant to commit\n";
    for (size_t written = 0; written + line.size() <= 30u << 20; written += line.size()) out << line;
    out.close();
    write_file((root / ".git" / "bench-complete").string(), "");
  }
  size_t lines = 0;
  const double ours = median_with_undo(
      runs,
      [&] {
        const auto read = selvane::read_file_diff(root.string(), selvane::DiffKey{file, false},
                                                  selvane::ChangeKind::Untracked, selvane::kLargestShownOnRequest);
        lines = read && *read ? (*read)->added : 0;
      },
      [] {});
  if (lines == 0) throw std::runtime_error("the file was not read on request");
  const double theirs = median_with_undo(
      runs, [&] { bench::sh(git(root.string()) + "diff --no-index /dev/null " + file + " >/dev/null || true"); },
      [] {});
  std::printf(
      "  %-18s 30 MiB file shown on request (%zu lines): selvane %8.1f ms   git diff --no-index %8.1f ms   "
      "ratio %.2f\n",
      "on-request", lines, ours, theirs, ours / theirs);
}

// The discard of a large untracked file, saved first into the object store.
// Built fresh each time (the discard removes it), in a temporary folder: the
// file and the two stored copies take 4.5 GB.
void large_discard(const std::string& self) {
  const bench::TempDir dir;
  const std::string root = dir.path() + "/repo";
  init_repo(root);
  bench::sh(git(root) + "commit -q --allow-empty -m init");
  const auto make_file = [&] {
    std::ofstream out(root + "/huge.log", std::ios::binary);
    const std::string line = "2026-01-01 12:00:00 a line of a very long log file that nobody meant to keep\n";
    for (size_t written = 0; written < 1500u * 1000 * 1000; written += line.size()) out << line;
  };
  make_file();
  const Run theirs = run_child({"git", "hash-object", "-w", "huge.log"}, root);
  const Run ours = run_child({self, "--discard", root, "huge.log"}, root);
  if (fs::exists(root + "/huge.log")) throw std::runtime_error("the discard left the file");
  std::printf(
      "  %-18s discard of a 1.5 GB untracked file: selvane %8.1f ms %7.1f MB   git hash-object -w %8.1f ms %6.1f MB"
      "   memory ratio %.2f   time ratio %.2f\n",
      "discard-1.5gb", ours.ms, ours.rss_kb / 1024.0, theirs.ms, theirs.rss_kb / 1024.0,
      static_cast<double>(ours.rss_kb) / static_cast<double>(theirs.rss_kb), ours.ms / theirs.ms);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--discard") == 0) {
    selvane::ensure_libgit2();
    return selvane::discard_path(argv[2], argv[3]) ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--load") == 0) {
    selvane::ensure_libgit2();
    const auto snap = selvane::load_snapshot(argv[2], {});
    if (!snap) return 1;
    std::printf("%zu %zu %zu %zu\n", snap->staged.size(), snap->unstaged.size(), snap->untracked.size(),
                snap->diffs.size());
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--status") == 0) {
    selvane::ensure_libgit2();
    return status_list_only(argv[2]);
  }
  int runs = 5;
  std::string only;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
  }
  const char* cache_env = std::getenv("SELVANE_BENCH_CACHE");
  // Absolute: each child runs in the repository's folder.
  const fs::path cache = fs::absolute(cache_env && *cache_env ? fs::path(cache_env) : fs::path("bench-data"));
  const std::string self = fs::canonical("/proc/self/exe").string();
  const Case cases[] = {{"untracked-1k", [](const std::string& root) { build_untracked(root, 1); }, true},
                        {"untracked-10k", [](const std::string& root) { build_untracked(root, 10); }, true},
                        {"untracked-100k", [](const std::string& root) { build_untracked(root, 100); }, true},
                        {"modified-100k", build_modified, false},
                        {"large-file-300mb", build_large_file, false}};
  std::printf("whole-process load against git status -uall --porcelain=v2, median of %d:\n", runs);
  for (const Case& c : cases) {
    if (!only.empty() && only != c.name) continue;
    const fs::path root = cache / ("bounded-" + std::string(c.name));
    if (!fs::exists(root / ".git" / "bench-complete")) {
      std::printf("  generating %s...\n", root.c_str());
      std::fflush(stdout);
      fs::remove_all(root);
      fs::create_directories(root.parent_path());
      c.build(root.string());
      write_file((root / ".git" / "bench-complete").string(), "");
    }
    const Run ours = median_run(runs, {self, "--load", root.string()}, root.string());
    const Run theirs = median_run(runs, {"git", "status", "-uall", "--porcelain=v2"}, root.string());
    std::printf("  %-18s selvane %8.1f ms %7.1f MB   git %8.1f ms %6.1f MB   ratio %.2f\n", c.name, ours.ms,
                ours.rss_kb / 1024.0, theirs.ms, theirs.rss_kb / 1024.0, ours.ms / theirs.ms);
    if (c.untracked) {
      const Run status = median_run(runs, {self, "--status", root.string()}, root.string());
      std::printf("  %-18s libgit2 status list alone %8.1f ms %7.1f MB   ratio to git %.2f\n", "", status.ms,
                  status.rss_kb / 1024.0, status.ms / theirs.ms);
      stage_and_reload(runs, root.string());
    }
    std::fflush(stdout);
  }
  if (only.empty() || only == "on-request") shown_on_request(runs, cache);
  if (only.empty() || only == "discard-1.5gb") large_discard(self);
  return 0;
}
