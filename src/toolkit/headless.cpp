/*
 * Builds the state a headless frame needs, a document plus a text renderer, and the harness that
 * draws an application into an off-screen QImage. State::with_document prepares Qt for headless
 * use before it creates the text renderer. The harness keeps its image behind a pimpl, replaces it
 * only when it no longer fits the size and scale, then runs one application turn into it. pixels
 * reads whatever the last render left, while render_png renders first.
 */
#include "toolkit/headless.h"

#include <QImage>

#include "toolkit/render.h"

namespace vanto_ui {

namespace state {

State State::create() { return with_document(std::make_unique<persist::Document>()); }

State State::with_document(std::unique_ptr<persist::Document> document) {
  ensure_gui(GuiMode::Headless);
  State s;
  s.document_ = std::move(document);
  s.text_ = std::make_unique<TextRenderer>();
  return s;
}

}  // namespace state

namespace headless {

struct FrameHarness::Image {
  QImage image;
};

FrameHarness::FrameHarness(state::State state, std::unique_ptr<Application> app, uint32_t width, uint32_t height,
                           ThemeKind theme)
    : state_(std::move(state)),
      app_(std::move(app)),
      width_(width),
      height_(height),
      theme_(theme),
      image_(std::make_unique<Image>()) {}

FrameHarness::FrameHarness(FrameHarness&&) noexcept = default;
FrameHarness& FrameHarness::operator=(FrameHarness&&) noexcept = default;
FrameHarness::~FrameHarness() = default;

FrameHarness FrameHarness::new_with_theme(state::State state, std::unique_ptr<Application> app, uint32_t width,
                                          uint32_t height, ThemeKind theme) {
  return FrameHarness(std::move(state), std::move(app), width, height, theme);
}

// Only records the size; the image is replaced on the next render.
void FrameHarness::resize(uint32_t width, uint32_t height) {
  width_ = width;
  height_ = height;
}

void FrameHarness::render() {
  const QImage& current = image_->image;
  // The image is reused while frame_fits accepts it for the current width, height and scale, so
  // resize and set_scale take effect at the next render.
  if (!frame_fits(current, width_, height_, scale_))
    image_->image = make_frame_image(static_cast<int>(width_), static_cast<int>(height_), scale_);
  run_turn(*app_, state_.document(), state_.text(), Theme::of(theme_), image_->image);
}

Pixels FrameHarness::pixels() const {
  Pixels out;
  // Converted to ARGB32 so that each scanline holds width 32-bit 0xAARRGGBB words, copied row by
  // row. Before any render the image is null, giving an empty 0 by 0 result.
  const QImage img = image_->image.convertToFormat(QImage::Format_ARGB32);
  out.width = img.width();
  out.height = img.height();
  out.argb.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
    std::copy(row, row + out.width, out.argb.begin() + static_cast<ptrdiff_t>(y) * out.width);
  }
  return out;
}

std::expected<void, std::string> FrameHarness::render_png(const std::string& path, PngTarget target) {
  render();
  return write_png(image_->image, path, target);
}

}  // namespace headless
}  // namespace vanto_ui
