// The demo application in a real window, for the smoke test under Xvfb: each
// key and click it receives is appended to $DEMO_EVENT_LOG.
#include "demo_app.h"
#include "host/launch.h"

int main(int argc, char** argv) {
  vanto_ui::launch::LaunchConfig config;
  config.application_id = "org.selvane.ToolkitDemo";
  // The launcher's tests read the demo's messages as the real program's.
  config.program_name = "selvane";
  config.window_setup = [](vanto_ui::app::App& app) { app.set_window_title("Toolkit demo"); };
  config.app_factory = [] { return std::make_unique<demo::DemoApp>(); };
  config.persistence_opener = [] { return std::make_unique<vanto_ui::persist::Document>(); };
  config.default_window_size = [] { return std::pair<uint32_t, uint32_t>{640, 480}; };
  config.extra_flags = {"--refuse"};
  config.screenshot_names = {"demo"};
  config.screenshot_factory = [](const vanto_ui::launch::LaunchArgs&) { return std::make_unique<demo::DemoApp>(); };
  config.pre_handler = [](const vanto_ui::launch::LaunchArgs& args) {
    using vanto_ui::launch::PreOutcome;
    using vanto_ui::launch::PreOutcomeKind;
    if (auto why = args.value("--refuse")) return PreOutcome{PreOutcomeKind::Error, *why};
    return PreOutcome{};
  };
  return vanto_ui::launch::run_or_exit(config, argc, argv);
}
