// Median milliseconds per frame of each screen at 1280×800, on the sample and
// on a generated repository with a 400-commit history full of labels and a
// 5,000-line diff. Frame work must not grow with rows that are not visible.
#include <cstdio>

#include "app/selvane_app.h"
#include "bench_util.h"
#include "main/window_app.h"
#include "repo/snapshot.h"
#include "sample/sample_snapshot.h"
#include "toolkit/format.h"
#include "toolkit/headless.h"

using namespace selvane;

namespace {

// Sets the layout on the app, hands it to a WindowApp inside a 1280×800 light-theme headless
// harness, and renders once before the screen switch and once after it, so the median over the
// timed frames leaves out the first layout of both the starting screen and the chosen one.
double frame_ms(std::unique_ptr<app::SelvaneApp> a, app::Screen screen, app::DiffLayout layout, int frames) {
  a->settings.diff_layout = layout;
  a->split_forced = layout == app::DiffLayout::Split;
  // Taken before the move, since a is empty afterwards; it is used only while harness, which holds
  // the app through the WindowApp, is alive.
  auto* raw = a.get();
  auto harness = vanto_ui::headless::FrameHarness::new_with_theme(vanto_ui::state::State::create(),
                                                                  std::make_unique<WindowApp>(std::move(a)), 1280, 800,
                                                                  vanto_ui::ThemeKind::Light);
  harness.render();
  raw->set_screen(screen);
  harness.render();
  return bench::median_ms(frames, [&] { harness.render(); });
}

void build_large(const std::string& root) {
  // Builds 450 commits in one fast-import stream; mark i is commit i, one minute after the one
  // before, and each writes "v<i>" to one of seven files f0.txt to f6.txt chosen by i % 7.
  bench::sh("git init -q -b main " + bench::quote(root));
  const std::string git = "git -C " + bench::quote(root) + " ";
  std::string s;
  for (int i = 1; i <= 450; ++i) {
    const std::string msg = "Commit number " + std::to_string(i) + " with a summary long enough to be cut";
    s += "commit refs/heads/main\nmark :" + std::to_string(i) + "\ncommitter B <b@x> " +
         std::to_string(1600000000 + i * 60) + " +0000\ndata " + std::to_string(msg.size()) + "\n" + msg + "\n";
    // The first commit gets no from line and is the root; each later one takes mark i-1 as its
    // parent, so the history is a single line.
    if (i > 1) s += "from :" + std::to_string(i - 1) + "\n";
    const std::string body = "v" + std::to_string(i) + "\n";
    s += "M 100644 inline f" + std::to_string(i % 7) + ".txt\ndata " + std::to_string(body.size()) + "\n" + body + "\n";
  }
  bench::pipe_to(git + "fast-import --quiet", s);
  // Brings the working tree and index to the imported main tip.
  bench::sh(git + "reset -q --hard");
  // Tags main~0, main~3 … main~399 (134 tags) and then branches main~1, main~6 … main~396 (80
  // branches), so many history rows carry labels.
  for (int i = 0; i < 400; i += 3) bench::sh(git + "tag t" + std::to_string(i) + " main~" + std::to_string(i));
  for (int i = 1; i < 400; i += 5) bench::sh(git + "branch -q b" + std::to_string(i) + " main~" + std::to_string(i));
  std::string big;
  // big.rs is written after the reset and never added, so it sits in the working tree as a
  // 5,000-line file git does not track.
  for (int i = 0; i < 5000; ++i) big += "fn line_" + std::to_string(i) + "() -> u32 { " + std::to_string(i) + " }\n";
  std::FILE* f = std::fopen((root + "/big.rs").c_str(), "w");
  std::fwrite(big.data(), 1, big.size(), f);
  std::fclose(f);
}

}  // namespace

int main() {
  const int frames = 100;
  std::printf("median ms per frame at 1280x800 (%d frames):\n", frames);
  const struct {
    const char* name;
    app::Screen screen;
    app::DiffLayout layout;
  } screens[] = {{"changes", app::Screen::Changes, app::DiffLayout::Unified},
                 {"split", app::Screen::Changes, app::DiffLayout::Split},
                 {"history", app::Screen::History, app::DiffLayout::Unified},
                 {"branches", app::Screen::Branches, app::DiffLayout::Unified}};
  for (const auto& s : screens)
    std::printf("  sample %-9s %6.2f\n", s.name,
                frame_ms(std::make_unique<app::SelvaneApp>(sample::sample_snapshot()), s.screen, s.layout, frames));

  bench::TempDir dir;
  const std::string root = dir.path() + "/large";
  build_large(root);
  auto load = [&] {
    // Each call reads the repository again and builds a new app owning that snapshot; repo_root is
    // set on the app by hand.
    auto a = std::make_unique<app::SelvaneApp>(*load_snapshot(root, vanto_ui::format::relative));
    a->repo_root = root;
    return a;
  };
  // Every screen gets an app of its own, because frame_ms takes ownership; the commit and
  // diff-line counts come from two further loads.
  for (const auto& s : screens) {
    auto a = load();
    std::printf("  large  %-9s %6.2f   (%zu commits, %zu diff lines)\n", s.name,
                frame_ms(std::move(a), s.screen, s.layout, frames), load()->snapshot.commits.size(),
                load()->snapshot.diffs.begin()->second.lines.size());
  }
  return 0;
}
