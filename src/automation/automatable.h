#pragma once
// What an application offers to scripts, beside the interface the window
// drives (toolkit/application.h): its published resources, the actions no
// registered typed kind claims, the operations those started, and its status
// line. The automation endpoint (the action host, the control socket) is the
// only caller; the window and its drawing never see this side.

#include <concepts>
#include <string>
#include <vector>

#include "actionlib/executor.h"
#include "actionlib/resource.h"
#include "toolkit/application.h"
#include "toolkit/persist.h"

namespace vanto_ui {

// What an application says about an operation the action host started and
// tracks: nothing new, running (said once), or how it ended (said once).
struct LifecycleReport {
  enum Kind { Nothing, Running, Succeeded, Failed } kind = Nothing;
  std::string label_or_code;
  std::string text;
};

// Every call happens on the UI thread. The defaults publish nothing and
// handle nothing: an application without automation behaves as this.
class Automatable {
 public:
  virtual ~Automatable() = default;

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

// What automation works on: the application as the window shows it (presses
// and locations go through its accessibility tree, as an assistive tool's
// would) and its automation side. Usually one object is both.
struct AutomationTarget {
  AutomationTarget(Application& application, Automatable& automatable) : app(application), automation(automatable) {}
  template <typename Both>
  requires std::derived_from<Both, Application> && std::derived_from<Both, Automatable> AutomationTarget(Both& both)
      : app(both), automation(both) {}

  Application& app;
  Automatable& automation;
};

// The application with its automation side when it implements Automatable,
// else with one that publishes and handles nothing. The launcher and the
// window host only hold an Application, whatever the program made.
AutomationTarget automation_target(Application& app);

}  // namespace vanto_ui
