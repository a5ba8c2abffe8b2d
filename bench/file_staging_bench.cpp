// Staging one whole file, which now runs `git add` as a child process,
// against `git add` of the same file (through sh, as bench::sh runs it) in
// the same run: a repository of 10 files and one of 5,000. Each call starts
// from the same index (copied back before every call, in both arms). Prints
// medians and the ratio Selvane / git.
//   file_staging_bench [--runs N]
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "bench_util.h"
#include "repo/ops/local_ops.h"

namespace {

void measure(int files, int runs) {
  bench::TempDir dir;
  const std::string root = dir.path();
  const std::string in = "cd " + bench::quote(root) + " && ";
  bench::sh(in + "git init -q && git config user.name b && git config user.email b@b && mkdir d && " +
            "i=0; while [ $i -lt " + std::to_string(files) + " ]; do echo $i > d/$i.txt; i=$((i+1)); done && " +
            "echo one > f.txt && git add -A && git commit -q -m base && echo two >> f.txt");
  std::filesystem::copy_file(root + "/.git/index", root + "/.git/index.before");
  auto restore = [&] {
    std::filesystem::copy_file(root + "/.git/index.before", root + "/.git/index",
                               std::filesystem::copy_options::overwrite_existing);
  };
  const double selvane_ms = bench::median_ms(runs, [&] {
    restore();
    if (!selvane::stage_path(root, "f.txt")) throw std::runtime_error("stage failed");
  });
  const double git_ms = bench::median_ms(runs, [&] {
    restore();
    bench::sh(in + "git add -- f.txt");
  });
  std::cout << "stage 1 file of " << files + 1 << ": selvane " << selvane_ms << " ms, git add " << git_ms
            << " ms, ratio " << selvane_ms / git_ms << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
  for (int files : {10, 5000}) measure(files, runs);
  return 0;
}
