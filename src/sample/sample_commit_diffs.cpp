#include "sample/sample_commit_diffs.h"

#include "sample/sample_diffs.h"

namespace selvane::sample {

std::optional<FileDiff> commit_file_diff(std::string_view id, std::string_view path) {
  struct Entry {
    std::string_view id, path;
    const char* text;
  };
  // The files of a commit are the ones the working tree shows now, as they
  // were when the commit brought them in.
  static constexpr Entry kEntries[] = {
      {"a1b2c3d", "src/render/pipeline.rs", diffs::kPipeline},
      {"9f8e7d6", "src/render/shaders/blur.wgsl", diffs::kBlurShader},
      {"9f8e7d6", "src/render/scene.rs", diffs::kScene},
  };
  for (const Entry& e : kEntries)
    if (e.id == id && e.path == path) return parse_file_diff(std::string(path), e.text);
  return std::nullopt;
}

}  // namespace selvane::sample
