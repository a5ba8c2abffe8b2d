// Renders a text-heavy 1280×800 frame (a header, 40 highlighted code lines, 30
// list rows with pills and avatars) through the headless harness and prints
// the median milliseconds per frame, for each candidate UI face.
//   frame_bench [--png FILE] [--frames N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_util.h"
#include "demo_app.h"
#include "toolkit/headless.h"

using namespace vanto_ui;

namespace {

double median_frame_ms(const char* face, int frames, const char* png) {
  if (face != nullptr) ::setenv("VANTO_UI_FONT", face, 1);
  auto app = std::make_unique<demo::DemoApp>();
  app->code_lines = 40;
  app->list_rows = 30;
  auto harness =
      headless::FrameHarness::new_with_theme(state::State::create(), std::move(app), 1280, 800, ThemeKind::Light);
  if (png != nullptr) (void)harness.render_png(png);
  const double ms = bench::median_ms(frames, [&] { harness.render(); });
  std::printf("  %-14s %-16s %6.2f ms/frame\n", face ? face : "(default)", harness.state().text().ui_family().c_str(),
              ms);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const char* png = nullptr;
  int frames = 200;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--png") == 0) png = argv[i + 1];
    if (std::strcmp(argv[i], "--frames") == 0) frames = std::atoi(argv[i + 1]);
  }
  std::printf("text-heavy 1280x800 frame, median of %d frames:\n", frames);
  median_frame_ms(nullptr, frames, png);
  for (const char* face : {"Inter", "Roboto", "DejaVu Sans"}) median_frame_ms(face, frames, nullptr);
  return 0;
}
