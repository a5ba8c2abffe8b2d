#pragma once
// The main window: the empty state, the header with its tabs and diff
// controls, the navigation flap, and the routing of keys, clicks, pointer
// motion and scrolling to the screens.

#include <functional>
#include <optional>
#include <span>

#include "app/operation.h"
#include "toolkit/a11y.h"
#include "toolkit/events.h"
#include "toolkit/frame.h"
#include "ui/key_table.h"
#include "ui/typing_burst.h"
#include "ui/view_state.h"

namespace selvane::ui {

// Reports a view-setting change made by a window gesture (layout, syntax).
using GestureReporter = std::function<void(const SelvaneAction&)>;

class WindowView {
 public:
  explicit WindowView(app::SelvaneApp& app) : app_(app) {}
  void set_gesture_reporter(GestureReporter report) { report_ = std::move(report); }
  // What the keys' burst timing reads (tests step it instead of waiting).
  using Clock = std::function<TypingBurst::Clock::time_point()>;
  void set_clock(Clock clock) { clock_ = std::move(clock); }

  void draw(vanto_ui::Frame& frame);
  // True when the event changed what is shown.
  bool handle_event(const vanto_ui::Event& event);
  vanto_ui::a11y::AccessNode accessibility();
  bool perform_action(const std::string& id, const vanto_ui::a11y::Action& action);
  const ViewState& state() const { return view_; }
  // Every key the window answers, with its handler and its line in the sheet.
  static std::span<const KeyBinding> key_table();

 private:
  void draw_empty_state(vanto_ui::Frame& f);
  void update_flap();
  struct HeaderLayout;
  HeaderLayout header_layout(vanto_ui::Frame& f) const;
  void draw_header(vanto_ui::Frame& f);
  void draw_title_block(vanto_ui::Frame& f, const HeaderLayout& layout);
  void draw_status_line(vanto_ui::Frame& f, double left, double top, double room, double height);
  void draw_tabs(vanto_ui::Frame& f, const HeaderLayout& layout);
  void draw_view_controls(vanto_ui::Frame& f, const HeaderLayout& layout);
  void draw_nav_toggle(vanto_ui::Frame& f, double ch, double H);
  bool handle_key(const vanto_ui::KeyEvent& key);
  // Whether the rows of a tier may see the key now.
  bool asks(KeyTier tier) const;
  bool handle_press(double x, double y, const vanto_ui::PointerEvent& event);
  bool click(double x, double y, int clicks, const vanto_ui::Modifiers& mods = {});
  // Tab and Shift+Tab: the next or previous input the screen shows, then none.
  void move_focus(int step);
  bool handle_scroll(const vanto_ui::ScrollEvent& scroll);
  void toggle_layout();
  void toggle_syntax();
  bool flap_counts_open() const;
  bool flap_overlays() const { return view_.overlay && view_.flap_open; }
  // What git said when it last refused is over the window.
  bool output_shown() const { return app_.command_output.has_value() && !app_.no_repository; }
  double content_top() const { return app_.window_rect.y0 + view_.header_height; }

  app::SelvaneApp& app_;
  ViewState view_;
  GestureReporter report_;
  TypingBurst burst_;
  Clock clock_ = [] { return TypingBurst::Clock::now(); };
};

}  // namespace selvane::ui
