#include "app/factory.h"

#include <filesystem>

#include "app/env.h"
#include "remote/library_versions.h"
#include "repo/git/repository.h"
#include "repo/text.h"
#include "sample/sample_snapshot.h"
#include "toolkit/format.h"

namespace selvane::app {

bool is_repository(const std::string& path) { return open_repository(path).has_value(); }

std::string library_versions() { return git_library_version() + ", " + remote::transport_library_versions(); }

std::unique_ptr<SelvaneApp> make_empty_application() {
  auto app = std::make_unique<SelvaneApp>(RepoSnapshot{});
  app->no_repository = true;
  return app;
}

namespace {

// The first read in the background; `wait` says how long to wait for it here,
// `later_waits` how long each read after it may hold the caller.
std::unique_ptr<SelvaneApp> make_loading(LoadJob::Clock::duration wait, LoadJob::Clock::duration later_waits,
                                         const std::optional<std::string>& path) {
  if (!path && env_flag("SELVANE_SAMPLE")) return std::make_unique<SelvaneApp>(sample::sample_snapshot());

  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  const std::string start = path.value_or(env_text("SELVANE_REPO").value_or(ec ? std::string(".") : cwd.string()));

  RepoSnapshot placeholder;
  placeholder.name = lossy_utf8(std::filesystem::path(start).filename().string());
  placeholder.head_label = "…";
  auto app = std::make_unique<SelvaneApp>(std::move(placeholder));
  app->say_when_no_repository = path.has_value();
  app->load_wait = later_waits;
  app->start_loading(start);
  app->settle_load(wait);
  return app;
}

}  // namespace

std::unique_ptr<SelvaneApp> make_application(const std::optional<std::string>& path) {
  return make_loading(LoadJob::Clock::duration::max(), LoadJob::Clock::duration::max(), path);
}

std::unique_ptr<SelvaneApp> make_window_application(const std::optional<std::string>& path) {
  // Long enough that a small repository never shows its placeholder.
  return make_loading(std::chrono::milliseconds(150), std::chrono::milliseconds(100), path);
}

}  // namespace selvane::app
