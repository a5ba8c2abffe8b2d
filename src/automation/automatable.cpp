#include "automation/automatable.h"

namespace vanto_ui {

AutomationTarget automation_target(Application& app) {
  // Asked of the object rather than declared by the launcher, so that a
  // program that only draws (the toolkit's demo) needs nothing of automation.
  if (auto* automatable = dynamic_cast<Automatable*>(&app)) return {app, *automatable};
  static Automatable nothing;
  return {app, nothing};
}

}  // namespace vanto_ui
