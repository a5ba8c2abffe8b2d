// Staging two lines of one hunk, against `git apply --cached` of the same
// partial patch (a process, as `git add -p` runs it), in the same run: a
// small file and a 200,000-line file, each with one hunk in the middle. Each
// run starts from the same index (copied back before every call, in both
// arms). Prints medians and the ratio Selvane / git.
//   line_staging_bench [--runs N]
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "bench_util.h"
#include "repo/diff/diff_digest.h"
#include "repo/ops/local_ops.h"
#include "repo/snapshot.h"
#include "toolkit/format.h"

namespace {

std::string numbered(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

std::string output_of(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) throw std::runtime_error("cannot start: " + command);
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (::pclose(p) != 0) throw std::runtime_error("command failed: " + command);
  return out;
}

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void measure(int lines, int runs) {
  bench::TempDir dir;
  const std::string root = dir.path();
  const std::string in = "cd " + bench::quote(root) + " && ";
  bench::sh(in + "git init -q && git config user.name b && git config user.email b@b");
  const int mid = lines / 2;
  write(root + "/f.txt", numbered(1, lines));
  bench::sh(in + "git add f.txt && git commit -q -m base");
  // One hunk: three context lines, "-line mid", "+changed", "+added", three more.
  write(root + "/f.txt", numbered(1, mid - 1) + "changed\nadded\n" + numbered(mid + 1, lines));
  const std::string patch = "diff --git a/f.txt b/f.txt\n--- a/f.txt\n+++ b/f.txt\n@@ -" + std::to_string(mid - 3) +
                            ",7 +" + std::to_string(mid - 3) + ",7 @@\n" + " line " + std::to_string(mid - 3) +
                            "\n line " + std::to_string(mid - 2) + "\n line " + std::to_string(mid - 1) + "\n-line " +
                            std::to_string(mid) + "\n+changed\n line " + std::to_string(mid + 1) + "\n line " +
                            std::to_string(mid + 2) + "\n line " + std::to_string(mid + 3) + "\n";
  write(root + "/.git/partial.diff", patch);
  std::filesystem::copy_file(root + "/.git/index", root + "/.git/index.before");
  auto restore = [&] {
    std::filesystem::copy_file(root + "/.git/index.before", root + "/.git/index",
                               std::filesystem::copy_options::overwrite_existing);
  };

  const auto snapshot = selvane::load_snapshot(root, vanto_ui::format::relative);
  if (!snapshot) throw std::runtime_error("cannot load the snapshot");
  const uint64_t shown = selvane::hunk_digest(*snapshot->diff_for("f.txt", false), 0);
  // Positions 3 and 4 after the "@@" line: "-line mid" and "+changed".
  const double selvane_ms = bench::median_ms(runs, [&] {
    restore();
    if (!selvane::apply_lines(root, "f.txt", 0, {3, 4}, selvane::LineAction::Stage, shown))
      throw std::runtime_error("stage lines failed");
  });
  const std::string selvane_blob = output_of(in + "git rev-parse :f.txt");
  const double git_ms = bench::median_ms(runs, [&] {
    restore();
    bench::sh(in + "git apply --cached .git/partial.diff");
  });
  if (output_of(in + "git rev-parse :f.txt") != selvane_blob)
    throw std::runtime_error("Selvane and git staged different content");
  std::cout << "stage 2 lines of a " << lines << "-line file: selvane " << selvane_ms << " ms, git apply --cached "
            << git_ms << " ms, ratio " << selvane_ms / git_ms << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
  for (int lines : {40, 200000}) measure(lines, runs);
  return 0;
}
