#pragma once
// The interface an application implements for the toolkit to drive it. Every
// call happens on the UI thread. Each turn: sync_document, layout, draw; events
// in between. What scripts may ask of an application is not part of it: that
// is the automation library's own interface, implemented beside this one.

#include <optional>
#include <string>

#include "toolkit/a11y.h"
#include "toolkit/events.h"
#include "toolkit/frame.h"
#include "toolkit/persist.h"

namespace vanto_ui {

class Application {
 public:
  virtual ~Application() = default;

  // The persisted document, once a turn, before layout.
  virtual void sync_document(persist::Document& document) { (void)document; }
  // The rectangle the toolkit gives the view this turn.
  virtual void layout(const Rect& bounds) = 0;
  virtual void draw(Frame& frame) = 0;
  // True when the event changed something that needs a redraw.
  virtual bool handle_event(const Event& event) {
    (void)event;
    return false;
  }
  // The window's title as it should be now; empty keeps the one it has.
  virtual std::string window_title() const { return {}; }
  // The window got the keyboard focus back; true when that needs a redraw.
  virtual bool focus_gained() { return false; }
  // True while the application animates or waits for background work: the
  // host then keeps drawing frames without input.
  virtual bool wants_frames() const { return false; }

  virtual std::string name() const { return "Application"; }
  virtual std::string type_name() const { return name(); }
  virtual Rect bounds() const { return {}; }
  virtual a11y::AccessNode accessibility() { return {}; }
  virtual std::optional<Rect> accessibility_node_rect(size_t index) {
    const a11y::AccessNode root = accessibility();
    if (index >= root.children.size()) return std::nullopt;
    return root.children[index].rect;
  }
  virtual bool perform_action(const std::string& id, const a11y::Action& action) {
    (void)id;
    (void)action;
    return false;
  }
  // The error notice that the last perform_action raised (an operation it
  // started was refused or failed), or nothing when it raised none. A notice
  // that stood before the action and was left alone is not its error.
  virtual std::optional<std::string> last_action_error() const { return std::nullopt; }
};

}  // namespace vanto_ui
