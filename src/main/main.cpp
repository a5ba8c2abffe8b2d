// Selvane's process entry: the message bundles, then the launcher, which owns
// the event loop and calls back into the application.
#include <iostream>

#include "app/action_kind.h"
#include "app/factory.h"
#include "app/messages.h"
#include "host/launch.h"
#include "main/command_line.h"
#include "main/shots.h"
#include "main/window_app.h"
#include "repo/git/git_handles.h"
#include "toolkit/i18n.h"

int main(int argc, char** argv) {
  using namespace selvane;
  // Before the first thread: libgit2's filter registry takes no registration
  // while a read may be using it.
  ensure_libgit2();
  if (auto installed = vanto_ui::i18n::I18nManager::install_system(app::message_bundles()); !installed) {
    std::cerr << "Selvane locale initialization failed: " << installed.error() << "\n";
    return 1;
  }
  vanto_ui::launch::LaunchConfig config;
  config.application_id = SELVANE_APP_ID;  // the desktop entry's name too (CMakeLists.txt)
  config.program_name = "selvane";
  config.extra_flags = {"--stage-commit", "--shots-narrow"};
  config.screenshot_names = {"changes", "split", "history",     "branches", "commit",        "discard",
                             "empty",   "amend", "commit-diff", "undo",     "line-selection"};
  config.screenshot_aliases = {{"branches & remotes", "branches"}, {"branches and remotes", "branches"}};
  // The repository named on the command line, read by the pre-handler.
  static std::optional<std::string> path;
  config.app_factory = [] { return std::make_unique<WindowApp>(app::make_application(path)); };
  config.window_app_factory = [] { return std::make_unique<WindowApp>(app::make_window_application(path)); };
  config.screenshot_factory = [](const vanto_ui::launch::LaunchArgs& args) {
    return std::make_unique<WindowApp>(shots::make_shot_app(false, args.screenshot));
  };
  config.window_setup = [](vanto_ui::app::App& toolkit_app) {
    toolkit_app.set_window_title("Selvane");
    app::register_action_kind(toolkit_app.action_registry_mut());
  };
  config.pre_handler = [](const vanto_ui::launch::LaunchArgs& args) {
    if (auto outcome = cli::read(args, path); outcome.kind != vanto_ui::launch::PreOutcomeKind::NotHandled)
      return outcome;
    // The scripted commit and the screenshots work on the named repository too.
    if (path) ::setenv("SELVANE_REPO", path->c_str(), 1);
    return shots::pre_handler(args);
  };
  config.default_window_size = [] { return std::pair<uint32_t, uint32_t>{1280, 800}; };
  config.persistence_opener = [] { return vanto_ui::persist::open(); };
  return vanto_ui::launch::run_or_exit(config, argc, argv);
}
