// What the working-tree-encoding filter costs a snapshot load on a tree
// where every file must be read and hashed again (its stat data stale, as
// after a checkout by another tool or a copy of the folder): libgit2 looks
// the attribute up for each file it hashes, and converts each declared one.
// For a tree with no attribute and one with every file declared ISO-8859-1
// (ASCII content, so the bytes and the answer stay the same): the load with
// the filter registered against the same load without it, and against the
// git CLI reading the same tree, all measured in the same run.
// Run with `make bench` (or build/bench/encoding_filter_bench [--quick]).
#include <git2.h>
#include <git2/sys/filter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "bench_util.h"
#include "repo/git/encoding_filter.h"
#include "repo/git/git_handles.h"
#include "repo/load/snapshot_reader.h"
#include "repo/snapshot.h"
#include "toolkit/format.h"

namespace {

void blob(std::string& s, const std::string& path, const std::string& content) {
  s += "M 100644 inline " + path + "\ndata " + std::to_string(content.size()) + "\n" + content + "\n";
}

std::string tree_stream(int dirs, int files) {
  std::string s = "commit refs/heads/main\nmark :1\n";
  s += "author Bench <bench@example.com> 1600000000 +0000\ncommitter Bench <bench@example.com> 1600000000 +0000\n";
  s += "data 5\ntree\n";
  for (int d = 0; d < dirs; ++d)
    for (int f = 0; f < files; ++f) {
      std::string body;
      for (int line = 0; line < 20; ++line)
        body += "int value_" + std::to_string(d) + "_" + std::to_string(f) + "_" + std::to_string(line) + ";\n";
      blob(s, "dir" + std::to_string(d) + "/file" + std::to_string(f) + ".c", body);
    }
  return s;
}

// Every file's modification time moved away from what the index holds:
// both Selvane and git must read each file, and neither writes the index back.
void make_stale(const std::string& root) {
  bench::sh("find " + bench::quote(root) + " -path '*/.git' -prune -o -type f -exec touch -d @1700000000 {} +");
}

// Median load times with the filter registered and without it, taken in
// turns so that the machine's other work weighs on both alike. Nothing reads
// while the registry changes.
std::pair<double, double> with_and_without(const std::string& root, int runs) {
  auto timed = [&] {
    const auto start = std::chrono::steady_clock::now();
    if (!selvane::load_snapshot(root, vanto_ui::format::relative)) throw std::runtime_error("load failed");
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  timed();
  std::vector<double> with, without;
  for (int i = 0; i < runs; ++i) {
    with.push_back(timed());
    if (git_filter_unregister("selvane_encoding") != 0) throw std::runtime_error("cannot unregister");
    without.push_back(timed());
    if (!selvane::register_encoding_filter()) throw std::runtime_error("cannot register again");
  }
  std::sort(with.begin(), with.end());
  std::sort(without.begin(), without.end());
  return {with[with.size() / 2], without[without.size() / 2]};
}

double git_read_ms(const std::string& root, int runs) {
  const std::string git = "git --no-optional-locks -C " + bench::quote(root) + " ";
  return bench::median_ms(
      runs, [&] { bench::sh(git + "status --porcelain=v2 -uall >/dev/null && " + git + "diff >/dev/null"); });
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int dirs = quick ? 10 : 40, files = 250, runs = quick ? 3 : 7;
  selvane::ensure_libgit2();

  bench::TempDir tmp;
  const std::string root = tmp.path() + "/tree";
  bench::sh("git init -q -b main " + bench::quote(root));
  bench::pipe_to("git -C " + bench::quote(root) + " fast-import --quiet", tree_stream(dirs, files));
  bench::sh("git -C " + bench::quote(root) + " reset -q --hard main");
  make_stale(root);
  std::cout << dirs * files << " files, every one to be hashed again\n";

  const std::string attributes = root + "/.git/info/attributes";
  for (const bool declared : {true, false}) {
    if (declared)
      bench::sh("printf '*.c working-tree-encoding=ISO-8859-1\\n' > " + bench::quote(attributes));
    else
      bench::sh("rm " + bench::quote(attributes));
    const char* label = declared ? "all declared:" : "no attribute:";
    const auto [with, without] = with_and_without(root, runs);
    const double git = git_read_ms(root, runs);
    std::printf("%-14s with the filter %8.1f ms   without %8.1f ms   ratio %.2f\n", label, with, without,
                with / without);
    std::printf("%-14s selvane %8.1f ms   git CLI %8.1f ms   ratio %.2f\n", label, with, git, with / git);
  }
  return 0;
}
