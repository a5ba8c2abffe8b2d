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

namespace {

// The first read in the background; `wait` says how long to wait for it here.
std::unique_ptr<SelvaneApp> make_loading(LoadJob::Clock::duration wait) {
  if (env_flag("SELVANE_SAMPLE")) return std::make_unique<SelvaneApp>(sample::sample_snapshot());

  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  const std::string start = env_text("SELVANE_REPO").value_or(ec ? std::string(".") : cwd.string());

  RepoSnapshot placeholder;
  placeholder.name = lossy_utf8(std::filesystem::path(start).filename().string());
  placeholder.head_label = "…";
  auto app = std::make_unique<SelvaneApp>(std::move(placeholder));
  app->start_loading(start);
  app->settle_load(wait);
  return app;
}

}  // namespace

std::unique_ptr<SelvaneApp> make_application() { return make_loading(LoadJob::Clock::duration::max()); }

std::unique_ptr<SelvaneApp> make_window_application() {
  // Long enough that a small repository never shows its placeholder.
  auto app = make_loading(std::chrono::milliseconds(150));
  app->load_wait = std::chrono::milliseconds(100);
  return app;
}

}  // namespace selvane::app
