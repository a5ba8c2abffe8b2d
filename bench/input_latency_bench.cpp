// Time from an input sent through the X server to the window's pixels
// changing, in the real window under a private Xvfb: switching screens,
// selecting a row, typing a character and staging a file, on the sample and
// on a generated repository with 100,000 commits. View-only changes are put
// against one frame at 60 Hz (16.7 ms); staging against the git CLI doing the
// same work (git add, then status and both diffs) in the same run. Last, the
// processor time an idle window uses over five seconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "bench_util.h"
#include "fixture.h"
#include "live_window.h"

using namespace selvane::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kFrameMs = 1000.0 / 60;

// Milliseconds until the pixels of `area` differ from what they were before
// `input`; a negative value when they never do within ten seconds.
double until_changed(LiveWindow& w, const vanto_ui::Rect& area, const std::function<void()>& input) {
  const QImage before = w.grab(area);
  const auto start = Clock::now();
  input();
  while (Clock::now() - start < std::chrono::seconds(10)) {
    if (w.grab(area) != before) return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  return -1;
}

struct Stats {
  double median = 0, worst = 0;
};
Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.back()};
}

vanto_ui::Rect located(LiveWindow& w, const std::string& id) {
  const auto r = w.locate(id);
  if (!r) throw std::runtime_error("no element " + id + " (status: " + w.status_text() + ")");
  return *r;
}

void report(const char* what, const Stats& s, double reference, const char* against) {
  std::printf("  %-28s median %6.1f ms  worst %6.1f ms  median/%s %.2f\n", what, s.median, s.worst, against,
              s.median / reference);
}

double git_stage_ms(const std::string& root, const std::string& file) {
  const std::string git = "git -C " + bench::quote(root) + " ";
  return bench::median_ms(5, [&] {
    bench::sh(git + "add " + file + " && " + git + "status --porcelain >/dev/null && " + git + "diff >/dev/null && " +
              git + "diff --cached >/dev/null && " + git + "reset -q " + file);
  });
}

void measure(const XServer& x, const std::string& name, const std::string& root, const LiveWindow::Options& options,
             int rounds) {
  std::printf("%s\n", name.c_str());
  const auto opened = Clock::now();
  LiveWindow w(x, SELVANE_BINARY, root, options);
  const double shown_ms = std::chrono::duration<double, std::milli>(Clock::now() - opened).count();
  // The window shows at once and reads the repository behind it.
  while (w.status_text() == "Reading the repository…" && Clock::now() - opened < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const double loaded_ms = std::chrono::duration<double, std::milli>(Clock::now() - opened).count();
  std::printf("  %-28s %6.0f ms to a matching first frame, %6.0f ms until the first read ended\n", "start", shown_ms,
              loaded_ms);
  const vanto_ui::Rect header{0, 0, 1280, 60};
  std::vector<double> screens, select, typing, stage;
  for (int i = 0; i < rounds; ++i) {
    screens.push_back(until_changed(w, header, [&] { w.key("2"); }));
    screens.push_back(until_changed(w, header, [&] { w.key("1"); }));
  }
  const vanto_ui::Rect list{0, 60, 320, 500};
  for (int i = 0; i < rounds; ++i) {
    const auto a = located(w, "git.change.open:Unstaged:a.txt").center();
    const auto b = located(w, "git.change.open:Unstaged:b.txt").center();
    select.push_back(until_changed(w, list, [&] { w.click(b.x, b.y); }));
    LiveWindow::pause_between_clicks();
    select.push_back(until_changed(w, list, [&] { w.click(a.x, a.y); }));
    LiveWindow::pause_between_clicks();
  }
  const auto input = located(w, "git.commit-message");
  w.click(input.center().x, input.center().y);
  for (int i = 0; i < 2 * rounds; ++i) typing.push_back(until_changed(w, input, [&] { w.type("x"); }));
  w.key("Escape");
  for (int i = 0; i < rounds; ++i) {
    const auto plus = located(w, "git.change.Stage:Unstaged:a.txt").center();
    stage.push_back(until_changed(w, list, [&] { w.click(plus.x, plus.y); }));
    LiveWindow::pause_between_clicks();
    const auto minus = located(w, "git.change.Unstage:Staged:a.txt").center();
    stage.push_back(until_changed(w, list, [&] { w.click(minus.x, minus.y); }));
    LiveWindow::pause_between_clicks();
  }
  report("switch screen (1, 2)", stats(screens), kFrameMs, "frame");
  report("select a file row", stats(select), kFrameMs, "frame");
  report("type a character", stats(typing), kFrameMs, "frame");
  const double git = git_stage_ms(root, "a.txt");
  report("stage / unstage a file", stats(stage), git, "git");
  std::printf("  %-28s median %6.1f ms (git add + status + both diffs)\n", "git CLI, same work", git);

  // Idle: nothing animates, nothing polls.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long before = w.cpu_ticks();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  std::printf("  %-28s %ld clock ticks over 5 s\n", "idle processor time", w.cpu_ticks() - before);
}

// Two changed files on top of a history of `commits` commits, built once and
// kept in `cache` between runs.
std::string large_repository(const std::string& cache, int commits) {
  const std::string root = cache + "/latency-" + std::to_string(commits);
  const std::string changes = "git -C " + bench::quote(root) + " reset -q && printf 'a edited\\n' > " +
                              bench::quote(root + "/a.txt") + " && printf 'b edited\\n' > " +
                              bench::quote(root + "/b.txt");
  if (std::filesystem::exists(root + "/.git/selvane-bench-done")) {
    bench::sh(changes);  // a run cut short may have left a file staged
    return root;
  }
  std::filesystem::remove_all(root);
  bench::sh("git init -q -b main " + bench::quote(root));
  std::string stream;
  for (int i = 1; i <= commits; ++i) {
    const std::string msg = "Commit " + std::to_string(i);
    const std::string body = "v" + std::to_string(i) + "\n";
    stream += "commit refs/heads/main\nmark :" + std::to_string(i) + "\ncommitter B <b@x> " +
              std::to_string(1500000000 + i * 60) + " +0000\ndata " + std::to_string(msg.size()) + "\n" + msg + "\n";
    if (i > 1) stream += "from :" + std::to_string(i - 1) + "\n";
    stream +=
        "M 100644 inline f" + std::to_string(i % 50) + ".txt\ndata " + std::to_string(body.size()) + "\n" + body + "\n";
  }
  stream +=
      "commit refs/heads/main\ncommitter B <b@x> 1700000000 +0000\ndata 5\nfiles\nfrom :" + std::to_string(commits) +
      "\nM 100644 inline a.txt\ndata 2\na\nM 100644 inline b.txt\ndata 2\nb\n\n";
  bench::pipe_to("git -C " + bench::quote(root) + " fast-import --quiet", stream);
  bench::sh("git -C " + bench::quote(root) + " reset -q --hard main");
  bench::sh(changes + " && touch " + bench::quote(root + "/.git/selvane-bench-done"));
  return root;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string cache = argc > 1 ? argv[1] : std::filesystem::current_path().string() + "/bench-data";
  std::filesystem::create_directories(cache);
  XServer x;
  bench::TempDir small;
  bench::sh("git init -q -b main " + bench::quote(small.path()) + " && cd " + bench::quote(small.path()) +
            " && printf 'a\\n' > a.txt && printf 'b\\n' > b.txt && git add -A && git -c user.name=B -c user.email=b@x "
            "commit -qm first && printf 'a edited\\n' > a.txt && printf 'b edited\\n' > b.txt");
  std::printf("Input to pixels in the real window (XTest under Xvfb, 1280x800)\n");
  measure(x, "small repository (2 commits)", small.path(), {}, 10);
  measure(x, "generated repository (100,000 commits)", large_repository(cache, 100000), {}, 5);
  return 0;
}
