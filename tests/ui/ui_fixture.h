/*
 * Runs the real window inside a headless frame harness so tests can drive it, with the application
 * wrapped in a WindowApp and the light theme. Each input helper sends its events to the harness
 * and then renders one frame. The exception is send_press, which leaves the frame to the caller.
 * Each lookup by id reads a fresh accessibility tree.
 */
#pragma once
// Drives the real window views through the headless harness: frames, clicks
// at accessibility nodes, keys.

#include <gtest/gtest.h>

#include <memory>

#include "main/window_app.h"
#include "toolkit/headless.h"

namespace selvane::test {

class Window {
 public:
  // Renders once so the first layout and accessibility tree exist before any lookup or click. The
  // default size is 1280 by 800.
  Window(std::unique_ptr<app::SelvaneApp> app, uint32_t w = 1280, uint32_t h = 800)
      : harness_(make(std::move(app), w, h)) {
    harness_.render();
  }
  // The harness was given a WindowApp by make, so this downcast matches the object it holds.
  WindowApp& win() { return static_cast<WindowApp&>(harness_.app()); }
  app::SelvaneApp& app() { return win().app(); }
  const ui::ViewState& view() { return win().view().state(); }
  void render() { harness_.render(); }
  void resize(uint32_t w, uint32_t h) {
    harness_.resize(w, h);
    harness_.render();
  }
  vanto_ui::a11y::AccessNode tree() { return harness_.app().accessibility(); }
  const vanto_ui::a11y::AccessNode* node(const std::string& id) {
    // The copy is kept in tree_ so the returned pointer outlives this call. The next node() or
    // click(id) overwrites tree_, so earlier pointers must not be used after it.
    tree_ = tree();
    return tree_.find(id);
  }
  void click(double x, double y) {
    // A press and a release at one point, with button 1 and one click, followed by a frame.
    harness_.send(vanto_ui::PointerEvent{vanto_ui::PointerKind::Press, x, y, 1, 1, {}});
    harness_.send(vanto_ui::PointerEvent{vanto_ui::PointerKind::Release, x, y, 1, 1, {}});
    harness_.render();
  }
  // Clicks the centre of the node with that id; false when there is none.
  bool click(const std::string& id) {
    const auto* n = node(id);
    if (n == nullptr) return false;
    const auto c = n->rect.center();
    click(c.x, c.y);
    return true;
  }
  // A press alone, without the frame that would follow it.
  void send_press(double x, double y, int clicks) {
    harness_.send(vanto_ui::PointerEvent{vanto_ui::PointerKind::Press, x, y, 1, clicks, {}});
    harness_.send(vanto_ui::PointerEvent{vanto_ui::PointerKind::Release, x, y, 1, clicks, {}});
  }
  void move(double x, double y) {
    harness_.send(vanto_ui::PointerEvent{vanto_ui::PointerKind::Move, x, y, 1, 1, {}});
    harness_.render();
  }
  void key(vanto_ui::Key k, const std::string& text = "") {
    harness_.send(vanto_ui::KeyEvent{k, text, {}, true, false});
    harness_.render();
  }
  void scroll(double x, double y, double dy) {
    harness_.send(vanto_ui::ScrollEvent{x, y, 0, dy, false});
    harness_.render();
  }
  vanto_ui::headless::Pixels pixels() { return harness_.pixels(); }

 private:
  static vanto_ui::headless::FrameHarness make(std::unique_ptr<app::SelvaneApp> app, uint32_t w, uint32_t h) {
    return vanto_ui::headless::FrameHarness::new_with_theme(
        vanto_ui::state::State::create(), std::make_unique<WindowApp>(std::move(app)), w, h, vanto_ui::ThemeKind::Light);
  }
  vanto_ui::headless::FrameHarness harness_;
  vanto_ui::a11y::AccessNode tree_;
};

}  // namespace selvane::test
