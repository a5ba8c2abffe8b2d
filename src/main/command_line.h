#pragma once
// What the command line says beyond the launcher's own flags: --help,
// --version, and the repository to open as a path of its own.

#include <optional>
#include <string>

#include "host/launch.h"

namespace selvane::cli {

// Every option, the environment variables and the exit statuses.
std::string help_text();
// The program's version and the libraries' in use.
std::string version_text();

// --help and --version are answered here (Handled); an unknown option, more
// than one path (the words that are not options, and every word after "--"), or a path that holds no repository in a
// mode without a window is an error. Otherwise NotHandled, with the path (if one was given) in `path`.
vanto_ui::launch::PreOutcome read(const vanto_ui::launch::LaunchArgs& args, std::optional<std::string>& path);

}  // namespace selvane::cli
