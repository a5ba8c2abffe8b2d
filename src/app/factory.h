#pragma once
// The application factory: which repository to show, from the environment and
// the working directory.

#include <memory>

#include "app/selvane_app.h"

namespace selvane::app {

// SELVANE_SAMPLE: the built-in sample. Otherwise the repository found from
// SELVANE_REPO or the working directory, or the empty state with the working
// directory offered in the path input.
// A path given on the command line stands before both; when it holds no
// repository the empty state says so.
std::unique_ptr<SelvaneApp> make_application(const std::optional<std::string>& path = std::nullopt);
// The same for the window: it shows at once and fills in when the first read
// ends; operations wait for their reloads only briefly.
std::unique_ptr<SelvaneApp> make_window_application(const std::optional<std::string>& path = std::nullopt);
// Whether a repository can be found at or above `path`, as git -C finds it.
bool is_repository(const std::string& path);
// The versions of the libraries in use: libgit2, libssh, libcurl.
std::string library_versions();
// The empty state with nothing filled in.
std::unique_ptr<SelvaneApp> make_empty_application();

}  // namespace selvane::app
