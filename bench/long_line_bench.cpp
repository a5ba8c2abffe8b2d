// The first frame with a one-line minified file selected, against the same
// frame with a short one-line file (the reference, measured in the same run),
// and against `git diff` of the same change: 1 MB (read at load) and 30 MB
// (read with Show diff; the time of that read is not in the frame). Each
// first frame is drawn by a fresh text renderer with a line the process has
// not highlighted before, as a window just opened on it would draw it; then
// the median of later frames.
//   long_line_bench
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "app/selvane_app.h"
#include "bench_util.h"
#include "main/window_app.h"
#include "repo/snapshot.h"
#include "toolkit/format.h"
#include "toolkit/headless.h"

using namespace selvane;

namespace {

struct Frames {
  double first_ms = 0, later_ms = 0, git_diff_ms = 0;
};

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A repository whose one file changes to a single line of `bytes` bytes; the
// seed makes the line one this process has not seen.
Frames measure(const std::string& root, size_t bytes, int seed) {
  bench::sh("git init -q -b main " + bench::quote(root));
  const std::string git = "git -C " + bench::quote(root) + " ";
  { std::ofstream(root + "/app.min.js") << "var a=1;\n"; }
  bench::sh(git + "add . && " + git + "-c user.name=B -c user.email=b@x commit -q -m first");
  const std::string unit =
      "var a" + std::to_string(seed) + "=function(b,c){return b.map(function(d){return d*2+\"x\"})};if(a){x=[1,2,3]}";
  std::string line;
  line.reserve(bytes + unit.size());
  while (line.size() < bytes) line += unit;
  line.resize(bytes);
  { std::ofstream(root + "/app.min.js") << line << "\n"; }
  line = {};

  Frames out;
  const auto git_start = std::chrono::steady_clock::now();
  bench::sh(git + "diff >/dev/null");
  out.git_diff_ms = ms_since(git_start);

  auto a = std::make_unique<app::SelvaneApp>(*load_snapshot(root, vanto_ui::format::relative));
  a->repo_root = root;
  a->selected_area = 1;
  a->selected_index = 0;
  const FileDiff* d = a->snapshot.diff_for("app.min.js", false);
  if (d != nullptr && d->unshown_size != 0) {
    const DiffKey key{"app.min.js", false};
    a->show_large_diff();
    while (a->large_diff_pending(key)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the read runs on a load thread
      a->read_shown_diff();
    }
  }
  auto harness = vanto_ui::headless::FrameHarness::new_with_theme(vanto_ui::state::State::create(),
                                                                  std::make_unique<WindowApp>(std::move(a)), 1280, 800,
                                                                  vanto_ui::ThemeKind::Light);
  const auto start = std::chrono::steady_clock::now();
  harness.render();
  out.first_ms = ms_since(start);
  out.later_ms = bench::median_ms(20, [&] { harness.render(); });
  return out;
}

}  // namespace

int main() {
  bench::TempDir dir;
  // Fonts and language definitions load at the process's first frame: not
  // part of any file's.
  (void)measure(dir.path() + "/warm-up", 200, 100);
  const Frames reference = measure(dir.path() + "/short", 200, 0);
  std::printf("one-line file selected, frame at 1280x800 (ms; ratio to a 200-byte line's frame)\n");
  std::printf("  %-8s first %8.2f  later %7.2f   git diff %8.2f\n", "200 B", reference.first_ms, reference.later_ms,
              reference.git_diff_ms);
  const struct {
    const char* name;
    size_t bytes;
  } sizes[] = {{"1 MB", 1'000'000}, {"30 MB", 30'000'000}};
  int seed = 1;
  for (const auto& s : sizes) {
    const Frames f = measure(dir.path() + "/" + std::to_string(seed), s.bytes, seed);
    ++seed;
    std::printf("  %-8s first %8.2f (x%.2f)  later %7.2f (x%.2f)   git diff %8.2f; first frame / git diff %.3f\n",
                s.name, f.first_ms, f.first_ms / reference.first_ms, f.later_ms, f.later_ms / reference.later_ms,
                f.git_diff_ms, f.first_ms / f.git_diff_ms);
  }
  return 0;
}
