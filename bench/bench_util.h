#pragma once
// Small helpers shared by the benchmark drivers: shell commands, temporary
// folders and medians. Benchmarks report ratios against a reference measured
// in the same run, never absolute pass/fail thresholds.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

inline std::string quote(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline void sh(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("command failed: " + command);
}

// Writes `text` to a command's standard input.
inline void pipe_to(const std::string& command, const std::string& text) {
  FILE* p = ::popen(command.c_str(), "w");
  if (p == nullptr) throw std::runtime_error("cannot start: " + command);
  std::fwrite(text.data(), 1, text.size(), p);
  if (::pclose(p) != 0) throw std::runtime_error("command failed: " + command);
}

// What the git CLI runs to show what a snapshot holds: status with renames
// and untracked files, both patches, the 400-commit date-ordered log of HEAD,
// the branches and the remote-tracking branches with decorations, refs with
// ahead/behind, tags and the stash list. Run in the repository's folder.
inline const std::string kGitSnapshotScript =
    "git status --porcelain=v2 -uall --find-renames >/dev/null && "
    "git diff >/dev/null && git diff --cached >/dev/null && "
    "git log --date-order -n 400 --decorate=full --format='%H %P %an %ae %ct %s %d' HEAD --branches --remotes "
    ">/dev/null && "
    "git for-each-ref --format='%(refname) %(objectname) %(upstream) %(upstream:track)' >/dev/null && "
    "git stash list >/dev/null && git remote -v >/dev/null && "
    "git config user.name >/dev/null; git config user.email >/dev/null";

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "selvane-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Median wall time in milliseconds of `runs` calls after one warm-up call.
inline double median_ms(int runs, const std::function<void()>& work) {
  work();
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace bench
