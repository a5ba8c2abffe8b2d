#pragma once
// The launcher: parses the process arguments, runs the application's
// pre-handler, renders a named screenshot headless, or opens the window.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/app.h"
#include "toolkit/application.h"
#include "toolkit/persist.h"
#include "toolkit/theme.h"

namespace vanto_ui::launch {

class LaunchArgs {
 public:
  // The value given for an extra flag ("--stage-commit MSG"), if any.
  std::optional<std::string> value(const std::string& flag) const;

  std::optional<std::string> screenshot;              // --screenshot NAME
  std::optional<std::string> out;                     // --out FILE
  std::optional<std::pair<uint32_t, uint32_t>> size;  // --size WxH
  // --theme light|dark; without it pictures are light and the window
  // follows the desktop (desktop_theme.h).
  std::optional<ThemeKind> theme;
  double scale = 1.0;  // --scale N: device pixels per logical pixel in pictures
  // --then-window: after the pre-handler has done its work, go on and open
  // the window as well.
  std::optional<bool> then_window;
  // --locate ID: print the centre of that accessibility element after one
  // headless frame of the normal application (for scripts driving the window).
  std::optional<std::string> locate;
  // The action host from the command line: --list-resources, --invoke
  // RESOURCE ACTION [--arg KEY=VALUE]..., --press ELEMENT, --ctl SOCKET JSON
  // [--ctl-timeout SECONDS].
  bool list_resources = false;
  std::optional<std::pair<std::string, std::string>> invoke;
  std::map<std::string, std::string> invoke_args;
  std::optional<std::string> press;
  std::optional<std::pair<std::string, std::string>> ctl;
  std::optional<std::chrono::milliseconds> ctl_timeout;  // --ctl-timeout SECONDS
  std::map<std::string, std::string> values;
  std::vector<std::string> rest;  // arguments the launcher does not know
  // What follows "--", in order: never options, even when a word starts
  // with "-" (a path named "-repo"), as getopt programs read it.
  std::vector<std::string> operands;
};

// Parses arguments (without the program name). `extra_flags` take one value
// each. An error names the bad argument.
std::expected<LaunchArgs, std::string> parse_args(const std::vector<std::string>& args,
                                                  const std::vector<std::string>& extra_flags);

// The theme of a picture or a headless run: --theme, else light, whatever
// the desktop prefers, so that pictures do not depend on who draws them.
ThemeKind shot_theme(const LaunchArgs& args);

enum class PreOutcomeKind { NotHandled, Handled, Error };
struct PreOutcome {
  PreOutcomeKind kind = PreOutcomeKind::NotHandled;
  std::string message;
};

struct LaunchConfig {
  std::string application_id;
  // The name in messages ("<name>: …") and in the control socket's file name.
  std::string program_name = "vanto";
  std::vector<std::string> extra_flags;
  std::vector<std::string> screenshot_names;
  // Other names a screenshot goes by (in lower case), such as the label of
  // the screen it shows; names match without regard to case.
  std::map<std::string, std::string> screenshot_aliases;
  std::function<std::unique_ptr<Application>()> app_factory;
  // The application for the window, when it differs (one that can show
  // before its data is read); app_factory otherwise.
  std::function<std::unique_ptr<Application>()> window_app_factory;
  std::function<std::unique_ptr<Application>(const LaunchArgs&)> screenshot_factory;
  std::function<void(app::App&)> window_setup;
  std::function<PreOutcome(const LaunchArgs&)> pre_handler;
  std::function<std::pair<uint32_t, uint32_t>()> default_window_size = [] {
    return std::pair<uint32_t, uint32_t>{1280, 800};
  };
  std::function<std::unique_ptr<persist::Document>()> persistence_opener = [] { return persist::open(); };
};

// Runs the program as the arguments say and returns the process exit status.
int run_or_exit(const LaunchConfig& config, int argc, char** argv);

}  // namespace vanto_ui::launch
