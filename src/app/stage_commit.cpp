/*
 * Stages every change under root, then commits only if staging succeeded, turning either step's
 * error into one line that names the failing step.
 */
#include "app/stage_commit.h"

#include "repo/ops/local_ops.h"

namespace selvane::app {

std::expected<std::string, std::string> stage_all_and_commit(const std::string& root, const std::string& message) {
  if (auto staged = stage_all(root); !staged)
    return std::unexpected("could not stage changes: " + staged.error().outermost());
  auto id = commit(root, message);
  if (!id) return std::unexpected("could not create commit: " + id.error().outermost());
  return *id;
}

}  // namespace selvane::app
