#pragma once
// Headless frames: an application laid out and drawn into an image exactly as
// the window would draw it, for screenshots and tests.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/application.h"
#include "toolkit/frame_file.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"

namespace vanto_ui {

namespace state {
// The toolkit state a frame needs: the persisted document and the text renderer.
class State {
 public:
  // A fresh state with an in-memory document.
  static State create();
  static State with_document(std::unique_ptr<persist::Document> document);
  persist::Document& document() { return *document_; }
  TextRenderer& text() { return *text_; }

 private:
  State() = default;
  std::unique_ptr<persist::Document> document_;
  std::unique_ptr<TextRenderer> text_;
};
}  // namespace state

namespace headless {

// An RGBA picture of a frame, 8 bits a channel, row by row.
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;  // 0xAARRGGBB
  uint32_t at(int x, int y) const {
    return argb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

class FrameHarness {
 public:
  static FrameHarness new_with_theme(state::State state, std::unique_ptr<Application> app, uint32_t width,
                                     uint32_t height, ThemeKind theme);
  FrameHarness(FrameHarness&&) noexcept;
  FrameHarness& operator=(FrameHarness&&) noexcept;
  ~FrameHarness();

  Application& app() { return *app_; }
  state::State& state() { return state_; }
  void resize(uint32_t width, uint32_t height);
  // Device pixels per logical pixel (2 for a HiDPI picture); layout and input
  // stay in logical pixels.
  void set_scale(double scale) { scale_ = scale; }
  // One turn (document hook, layout, draw) into the harness's image.
  void render();
  Pixels pixels() const;
  // Renders one frame and writes it as a PNG; a failed write is an error
  // naming the path.
  std::expected<void, std::string> render_png(const std::string& path, PngTarget target = PngTarget::Replace);
  // Passes an event to the application; true when it asked for a redraw.
  bool send(const Event& event) { return app_->handle_event(event); }

 private:
  FrameHarness(state::State state, std::unique_ptr<Application> app, uint32_t width, uint32_t height, ThemeKind theme);
  state::State state_;
  std::unique_ptr<Application> app_;
  uint32_t width_, height_;
  ThemeKind theme_;
  double scale_ = 1.0;
  struct Image;
  std::unique_ptr<Image> image_;
};

}  // namespace headless
}  // namespace vanto_ui
