/*
 * Answers --help and --version before anything else, then rejects any leftover word that looks
 * like an option, and gathers the remaining words into at most one repository path. The path is
 * handed back through the caller's optional rather than in the outcome, so main's factories can
 * read it later. In modes without a window the path must already hold a repository, checked here
 * before any work starts. An empty outcome lets the launcher go on.
 */
#include "main/command_line.h"

#include <iostream>

#include "app/factory.h"
#include "toolkit/render.h"

namespace selvane::cli {

using vanto_ui::launch::PreOutcome;
using vanto_ui::launch::PreOutcomeKind;

std::string help_text() {
  // The screenshot names listed here are the same as config.screenshot_names in main, so a new
  // screenshot needs adding to both.
  return R"(Usage: selvane [OPTION]... [PATH]
A desktop Git client: the changes, history, branches and remotes of the
repository at or above PATH (default: the working directory).

Options:
  --help                         show this text and exit
  --version                      show the version and the libraries in use, and exit
  --theme light|dark             the theme (default: the desktop's preference in
                                 the window, light in pictures)
  --size WIDTHxHEIGHT            the window's first size, or a picture's size
  --screenshot NAME              draw one screen into a PNG without a window:
                                 changes, split, history, branches, commit, discard, empty,
                                 amend, commit-diff, undo, line-selection
  --out FILE                     where --screenshot writes (default NAME.png)
  --scale N                      pictures at N device pixels per pixel (1 to 4)
  --shots-narrow FILE            draw the narrow picture into FILE
  --stage-commit MESSAGE         stage every change and commit it, without a window
  --list-resources               print the automation resources as JSON
  --invoke RESOURCE ACTION       run an automation action; --arg KEY=VALUE gives its arguments
  --arg KEY=VALUE                an argument of --invoke (may repeat)
  --press ELEMENT                press a window element by its accessibility id
  --locate ELEMENT               print the centre of a window element
  --ctl SOCKET JSON              send one request to a running window's control socket
  --ctl-timeout SECONDS          how long --ctl waits (default 10)
  --then-window                  open the window after --shots-narrow

Environment:
  SELVANE_REPO        the repository to open when no PATH is given
  SELVANE_SAMPLE      show the built-in sample repository
  SELVANE_SCREEN      the first screen: history or panels
  SELVANE_SPLIT       start with side-by-side diffs
  SELVANE_FLAP_OPEN   start with the navigation panel open
  XDG_STATE_HOME      where the view settings are kept (default ~/.local/state)
  XDG_RUNTIME_DIR     where a running window's control socket is made
  SSH_AUTH_SOCK       the SSH agent used for SSH remotes
  GTK_THEME           a name with "dark" in it opens the window dark when the
                      desktop's settings portal states no preference

Keys in the window:
  1 2 3 screens, Up/Down selection, Space stage or unstage, Delete discard
  (asks first), Ctrl+Enter commit (Enter is a new line of the message), Tab
  between text fields, d diff layout, F5 or Ctrl+R read the repository again,
  ? every key. While a text field has the focus, every key is typing.

Exit status:
  0  success
  1  an operation failed or was refused, or there is no display for the window
  2  bad arguments, an unknown resource or action, or no repository at PATH
)";
}

std::string version_text() {
  // Two lines: the program name with the build's version, then the application's library versions
  // and the toolkit's, joined by a comma.
  return std::string("selvane ") + SELVANE_VERSION + "\n" + app::library_versions() + ", " +
         vanto_ui::toolkit_library_version() + "\n";
}

PreOutcome read(const vanto_ui::launch::LaunchArgs& args, std::optional<std::string>& path) {
  // Help and version are looked for across every word first, so "--bogus --help" still prints the
  // help instead of an error.
  for (const std::string& word : args.rest) {
    if (word == "--help" || word == "-h") {
      std::cout << help_text();
      return {PreOutcomeKind::Handled, {}};
    }
    if (word == "--version") {
      std::cout << version_text();
      return {PreOutcomeKind::Handled, {}};
    }
  }
  // A lone "-" passes as a path word; any other dash word left in rest is an option the launcher
  // did not take.
  for (const std::string& word : args.rest)
    if (word.starts_with("-") && word != "-")
      return {PreOutcomeKind::Error, "unknown option " + word + " (see selvane --help)"};
  // Words from rest come first, then the operands after "--": with "a -- b" the error names a,
  // then b.
  std::vector<std::string> paths = args.rest;
  paths.insert(paths.end(), args.operands.begin(), args.operands.end());
  for (const std::string& word : paths) {
    // The check comes before the assignment, so the second word is the one refused, and path keeps
    // the first.
    if (path) return {PreOutcomeKind::Error, "one repository path at most, not " + *path + " and " + word};
    path = word;
  }
  // Only these modes check the repository here; for the window the path goes on unchecked.
  const bool headless = args.list_resources || args.invoke || args.press || args.locate || args.screenshot ||
                        args.value("--stage-commit") || args.value("--shots-narrow");
  if (path && headless && !app::is_repository(*path))
    return {PreOutcomeKind::Error, "no git repository at or above " + *path};
  // Reaching this point, path is either empty or holds the single word that was given.
  return {};
}

}  // namespace selvane::cli
