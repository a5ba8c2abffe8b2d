/*
 * Builds the sample repository snapshot from literal data: sample_snapshot sets the name, paths
 * and identity, then add_changes, add_history and add_refs each fill their own fields of the same
 * RepoSnapshot. The row and change helpers turn compact argument lists into CommitSummary and
 * FileChange values. Diffs are parsed from the shared diff texts, the same ones the commit diffs
 * use, and the graph's lane count is computed from the commits once they are all listed.
 */
#include "sample/sample_snapshot.h"

#include "repo/history/history_layout.h"
#include "sample/sample_diffs.h"

namespace selvane::sample {
namespace {

struct Author {
  const char* name;
  const char* email;
};
// The first author is the sample's configured user, the one sample_snapshot copies into user_name
// and user_email.
constexpr Author kA{kUserName, kUserEmail};
constexpr Author kB{"Jonas Weber", "jonas.weber@example.org"};
constexpr Author kC{"Aiko Tanaka", "aiko@tanaka.example"};

// Shared by the release commit's summary and the v0.4.0 tag's message, so the two stay equal.
constexpr const char* kReleaseSummary = "Release 0.4.0 — vello migration";

// The arguments come in a different order from FileChange's fields: path, counts, area, kind, old
// path here become path, old path, added, removed, area, kind.
FileChange change(const char* path, ChangeArea area, ChangeKind kind, uint32_t added, uint32_t removed,
                  std::optional<std::string> old_path = std::nullopt) {
  return FileChange{path, std::move(old_path), added, removed, area, kind};
}

// Both time and author_time get the same value; `when` is fixed display text and is not derived
// from `time`.
CommitSummary row(const char* id, const char* summary, const char* body, const Author& author, const char* when,
                  int64_t time, std::vector<std::string> parents, std::vector<RefLabel> labels) {
  CommitSummary c;
  c.id = id;
  c.summary = summary;
  c.body = body;
  c.author_name = author.name;
  c.author_email = author.email;
  c.relative_time = when;
  c.time = time;
  c.author_time = time;
  c.parents = std::move(parents);
  c.labels = std::move(labels);
  return c;
}

using A = ChangeArea;
using K = ChangeKind;

// The working tree: files in each area and their diffs.
void add_changes(RepoSnapshot& s) {
  s.staged = {change("src/render/scene.rs", A::Staged, K::Modified, 24, 6),
              change("src/render/pipeline.rs", A::Staged, K::Added, 58, 0),
              change("src/gpu/device.rs", A::Staged, K::Renamed, 3, 3, "src/gpu/adapter.rs")};
  s.unstaged = {change("src/app.rs", A::Unstaged, K::Modified, 11, 4),
                change("Cargo.toml", A::Unstaged, K::Modified, 2, 1),
                change("src/legacy/blit.rs", A::Unstaged, K::Deleted, 0, 41)};
  s.untracked = {change("docs/rendering.md", A::Untracked, K::Untracked, 92, 0),
                 change("src/render/shaders/blur.wgsl", A::Untracked, K::Untracked, 37, 0)};

  auto add_diff = [&](const char* path, bool staged, const char* text) -> FileDiff& {
    // insert_or_assign replaces any diff already stored under the same path and staged flag, and
    // the returned reference lets a caller adjust the stored copy, as the rename below does.
    return s.diffs.insert_or_assign(DiffKey{path, staged}, parse_file_diff(path, text)).first->second;
  };
  add_diff("src/render/scene.rs", true, diffs::kScene);
  add_diff("src/render/pipeline.rs", true, diffs::kPipeline);
  // The renamed file's old path is set on the stored diff after parsing, matching the staged
  // change's old path.
  add_diff("src/gpu/device.rs", true, diffs::kDevice).old_path = "src/gpu/adapter.rs";
  add_diff("src/app.rs", false, diffs::kApp);
  add_diff("Cargo.toml", false, diffs::kCargo);
  add_diff("src/legacy/blit.rs", false, diffs::kBlit);
  // Untracked files are keyed with staged false, like unstaged ones.
  add_diff("docs/rendering.md", false, diffs::kRenderingDoc);
  add_diff("src/render/shaders/blur.wgsl", false, diffs::kBlurShader);
}

// A merge of a feature branch, a release tag and a hotfix, newest first.
void add_history(RepoSnapshot& s) {
  using L = RefLabelKind;
  // Listed newest first by time; parents name ids from this list, the first commit has two parents
  // and so is the merge, and the last has none.
  s.commits = {
      row("a1b2c3d", "Merge branch 'feature/wgpu-pipeline'",
          "Bring the new wgpu render pipeline onto main.\n\nReplaces the legacy blit path with a compute-driven\n"
          "blur and a reusable bind-group cache.",
          kA, "2 hr ago", 1719750000, {"b2c3d4e", "9f8e7d6"}, {{"HEAD", L::Head}, {"main", L::Branch}}),
      row("9f8e7d6", "Add compute blur pass",
          "Implements a separable gaussian blur in WGSL driven\nfrom a compute pipeline.", kB, "5 hr ago", 1719739000,
          {"3a2b1c0"}, {{"feature/wgpu-pipeline", L::Branch}}),
      row("b2c3d4e", "Cache bind groups per material", "", kA, "yesterday", 1719660000, {"7d6e5f4"}, {}),
      row("3a2b1c0", "Sketch the pipeline builder", "", kB, "yesterday", 1719655000, {"7d6e5f4"},
          {{"origin/feature/wgpu-pipeline", L::Remote}}),
      row("7d6e5f4", kReleaseSummary, "Cuts over scene encoding to vello 0.9.", kA, "2 days ago", 1719570000,
          {"5c4b3a2"}, {{"origin/main", L::Remote}, {"v0.4.0", L::Tag}}),
      row("5c4b3a2", "Fix scene memory leak on resize",
          "The encoded scene wasn't reset between frames when the\nsurface was reconfigured.", kC, "3 days ago",
          1719480000, {"2c3d4e5"}, {{"fix/scene-leak", L::Branch}}),
      row("2c3d4e5", "Hotfix: text shaping advance", "", kC, "4 days ago", 1719400000, {"8a9b0c1"},
          {{"v0.3.2", L::Tag}}),
      row("8a9b0c1", "Initial renderer skeleton", "First commit. Window, surface, clear color.", kA, "1 week ago",
          1719000000, {}, {{"v0.3.0", L::Tag}}),
  };
  // Indexes 0 and 1 depend on the order above; these ids and paths are the pairs commit_file_diff
  // has diffs for.
  s.commits[0].files = {change("src/render/pipeline.rs", A::Staged, K::Added, 58, 0)};
  s.commits[1].files = {change("src/render/shaders/blur.wgsl", A::Staged, K::Added, 10, 0),
                        change("src/render/scene.rs", A::Staged, K::Modified, 8, 2)};
  // Runs after the list is complete; editing the commits without rerunning it leaves graph_lanes
  // out of step.
  s.graph_lanes = layout_history(s.commits).lane_count;
}

// Branches with upstreams ahead and behind, tags, stashes and two remotes.
void add_refs(RepoSnapshot& s) {
  // The first flag is true only for main, the branch whose commit carries HEAD, and the second
  // only for the two origin/ copies; check_out recomputes the first from the second.
  s.branches = {
      {"main", "a1b2c3d", "origin/main", 2, 0, true, false, std::nullopt},
      {"feature/wgpu-pipeline", "9f8e7d6", "origin/feature/wgpu-pipeline", 4, 1, false, false, std::nullopt},
      {"fix/scene-leak", "5c4b3a2", std::nullopt, 1, 0, false, false, std::nullopt},
      {"origin/main", "7d6e5f4", std::nullopt, 0, 0, false, true, std::nullopt},
      {"origin/feature/wgpu-pipeline", "3a2b1c0", std::nullopt, 0, 0, false, true, std::nullopt},
  };
  // The third tag has no message.
  s.tags = {{"v0.4.0", "7d6e5f4", kReleaseSummary},
            {"v0.3.2", "2c3d4e5", "Hotfix: text shaping"},
            {"v0.3.0", "8a9b0c1", std::nullopt}};
  s.stashes = {{"WIP on main: experiment with msaa", "main", 0},
               {"WIP on feature/wgpu-pipeline: bind group cache", "feature/wgpu-pipeline", 1}};
  s.remotes = {{"origin", "git@github.com:mara-lindqvist/renderer.git"},
               {"upstream", "https://github.com/linebender/vello.git"}};
}

}  // namespace

RepoSnapshot sample_snapshot() {
  RepoSnapshot s;
  s.name = "renderer";
  // Matches the branch whose commit carries the HEAD label in add_history; check_out changes both
  // together.
  s.head_label = "main";
  s.workdir = "/var/workspace/renderer";
  s.user_name = kA.name;
  s.user_email = kA.email;
  // The three steps fill separate fields, so their order does not change the result.
  add_changes(s);
  add_history(s);
  add_refs(s);
  return s;
}

}  // namespace selvane::sample
