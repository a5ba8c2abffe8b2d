// Committing through Selvane against `git commit` run by hand, in the same
// run, on the same kind of repository: no hooks, a trivial pre-commit hook,
// and ssh signing with the real ssh-keygen. Each call commits a fresh change
// (a file edited and staged beforehand, outside the timing, in both arms).
// Automatic gc is off in both: a background repack would land in whichever
// arm ran next. Prints medians and the ratio Selvane / git; the reference is git itself,
// since Selvane's commit is git commit plus the cost of starting it.
//   commit_bench [--runs N]
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "repo/ops/local_ops.h"

namespace {

struct Setup {
  const char* name;
  std::string config;  // sh run in the fresh repository
};

std::string make_repo(const std::string& dir, const std::string& config) {
  bench::sh("git init -q -b main " + bench::quote(dir) + " && cd " + bench::quote(dir) +
            " && git config user.name Bench && git config user.email bench@example.com && git config gc.auto 0 && "
            "echo 0 > f && git add f && "
            "git commit -q -m base && " +
            config);
  return dir;
}

// Edits and stages f so that the next commit has something to take.
void stage_next(const std::string& dir, int& n) {
  std::ofstream(dir + "/f") << ++n << "\n";
  bench::sh("git -C " + bench::quote(dir) + " add f");
}

void measure(const Setup& setup, int runs) {
  bench::TempDir tmp;
  const std::string mine = make_repo(tmp.path() + "/mine", setup.config);
  const std::string theirs = make_repo(tmp.path() + "/theirs", setup.config);
  int n_mine = 0, n_theirs = 0;
  // Staging is part of neither figure: it runs before each timed call.
  auto timed = [&](const std::string& dir, int& n, const std::function<void()>& commit_once) {
    std::vector<double> times;
    for (int i = 0; i <= runs; ++i) {
      stage_next(dir, n);
      const auto start = std::chrono::steady_clock::now();
      commit_once();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (i > 0) times.push_back(ms);  // the first call warms the caches
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  };
  const double selvane_ms = timed(mine, n_mine, [&] {
    if (!selvane::commit(mine, "bench")) throw std::runtime_error("Selvane's commit failed");
  });
  const double git_ms =
      timed(theirs, n_theirs, [&] { bench::sh("cd " + bench::quote(theirs) + " && git commit -q -m bench"); });
  std::cout << setup.name << ": Selvane " << selvane_ms << " ms, git commit " << git_ms << " ms, ratio "
            << selvane_ms / git_ms << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
  bench::TempDir keys;
  const std::string key = keys.path() + "/id_ed25519";
  bench::sh("ssh-keygen -q -t ed25519 -N '' -C bench -f " + bench::quote(key));
  const Setup setups[] = {
      {"no hooks", "true"},
      {"trivial pre-commit hook",
       "printf '#!/bin/sh\\nexit 0\\n' > .git/hooks/pre-commit && chmod +x .git/hooks/pre-commit"},
      {"ssh signing", "git config gpg.format ssh && git config user.signingkey " + bench::quote(key) +
                          " && git config commit.gpgsign true"},
      // Real size: every commit rewrites and rereads a 100,000-entry index.
      {"100,000-file tree, trivial hook",
       "python3 -c \"import os\nfor d in range(100):\n os.makedirs(f'd{d}')\n for f in range(1000): "
       "open(f'd{d}/f{f}.txt','w').write(f'{d} {f}\\n')\" && git add -A && git commit -q -m tree && "
       "printf '#!/bin/sh\\nexit 0\\n' > .git/hooks/pre-commit && chmod +x .git/hooks/pre-commit"},
  };
  for (const Setup& s : setups) measure(s, runs);
  return 0;
}
