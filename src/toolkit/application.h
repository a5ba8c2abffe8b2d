#pragma once
// The interface an application implements for the toolkit to drive it. Every
// call happens on the UI thread. Each turn: sync_document, layout, draw; events
// in between.

#include <optional>
#include <string>

#include "actionlib/executor.h"
#include "actionlib/resource.h"
#include "toolkit/a11y.h"
#include "toolkit/events.h"
#include "toolkit/frame.h"
#include "toolkit/persist.h"

namespace vanto_ui {

// What an application says about an operation the action host started and
// tracks: nothing new, running (said once), or how it ended (said once).
struct LifecycleReport {
  enum Kind { Nothing, Running, Succeeded, Failed } kind = Nothing;
  std::string label_or_code;
  std::string text;
};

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

  // --- automation
  // The published resource tree, built from the current state.
  virtual std::vector<vanto_actions::resource::Resource> resources(const persist::Document& document) {
    (void)document;
    return {};
  }
  // An encoded action whose payload type no registered kind claims.
  virtual vanto_actions::Outcome dispatch_with_lifecycle(const vanto_actions::EncodedAction& action,
                                                         const vanto_actions::ActionId& id) {
    (void)action;
    (void)id;
    return {};
  }
  virtual LifecycleReport lifecycle_status(const vanto_actions::ActionId& id) {
    (void)id;
    return {};
  }
  // The one-line status the window shows, for scripts that press elements.
  virtual std::string status_text() { return {}; }
};

}  // namespace vanto_ui
