#include "app/factory.h"

#include <filesystem>

#include "app/env.h"
#include "repo/repository.h"
#include "repo/text.h"
#include "sample/sample_snapshot.h"
#include "toolkit/format.h"

namespace selvane::app {

std::unique_ptr<SelvaneApp> make_empty_application() {
  auto app = std::make_unique<SelvaneApp>(RepoSnapshot{});
  app->no_repository = true;
  return app;
}

std::unique_ptr<SelvaneApp> make_application() {
  if (env_flag("SELVANE_SAMPLE")) return std::make_unique<SelvaneApp>(sample::sample_snapshot());

  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  std::string start = env_text("SELVANE_REPO").value_or(ec ? std::string(".") : cwd.string());

  // The root is the working tree's top when a repository with one is found;
  // otherwise (nothing found, bare) the start path itself.
  std::string root = start;
  if (auto repo = open_repository(start)) {
    if (const char* workdir = git_repository_workdir(repo->get())) root = workdir;
  }
  if (auto snapshot = load_snapshot(root, vanto_ui::format::relative)) {
    auto app = std::make_unique<SelvaneApp>(std::move(*snapshot));
    app->repo_root = root;
    return app;
  }
  auto app = make_empty_application();
  if (!ec) app->path_input.set_text(lossy_utf8(cwd.string()));
  return app;
}

}  // namespace selvane::app
