/*
 * Exercises sample mode, where SelvaneApp runs on the fixed snapshot from sample::sample_snapshot
 * with no repository behind it. The fixture's lanes, diffs, hunk positions and line counts are
 * checked first. Staging, unstaging and committing are then simulated by editing the in-memory
 * lists, the selection and the history. Operations that need a real repository must leave the
 * snapshot unchanged and set no notice.
 */
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "sample/sample_snapshot.h"

using namespace selvane;
using namespace selvane::app;

namespace {

// Keeps list order, so comparisons check both membership and position.
std::vector<std::string> paths(const std::vector<FileChange>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.path);
  return out;
}

}  // namespace

TEST(SampleSnapshot, FixtureValues) {
  const RepoSnapshot s = sample::sample_snapshot();
  // The second call builds a fresh snapshot; the end of this test shows that clearing one copy's
  // staged list leaves a new call with its three entries.
  EXPECT_EQ(s, sample::sample_snapshot());  // equal and independent
  EXPECT_EQ(s.name, "renderer");
  EXPECT_EQ(s.graph_lanes, 2u);
  std::vector<uint32_t> lanes;
  for (const auto& c : s.commits) lanes.push_back(c.lane);
  EXPECT_EQ(lanes, (std::vector<uint32_t>{0, 1, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(s.diffs.size(), 8u);
  const FileDiff* scene = s.diff_for("src/render/scene.rs", true);
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(scene->hunks.size(), 2u);
  EXPECT_EQ(scene->hunks[0].heading, "impl Scene {");
  EXPECT_EQ(scene->hunks[1].heading, "impl Scene {");
  // The second hunk's new side counts from 50: three context lines, then the additions.
  EXPECT_EQ(scene->lines[scene->hunks[1].first_line + 1].new_line, 50u);
  EXPECT_EQ(scene->lines[scene->hunks[1].first_line + 4].kind, DiffLineKind::Added);
  EXPECT_EQ(scene->lines[scene->hunks[1].first_line + 4].new_line, 53u);
  const FileDiff* device = s.diff_for("src/gpu/device.rs", true);
  EXPECT_EQ(device->old_path, "src/gpu/adapter.rs");
  // The rename appears with its old path both in the diff and in staged row 2.
  EXPECT_EQ(s.staged[2].old_path, "src/gpu/adapter.rs");
  EXPECT_TRUE(s.diff_for("src/legacy/blit.rs", false)->is_deleted);
  for (const char* p : {"src/render/pipeline.rs"}) EXPECT_TRUE(s.diff_for(p, true)->is_new);
  for (const char* p : {"docs/rendering.md", "src/render/shaders/blur.wgsl"}) EXPECT_TRUE(s.diff_for(p, false)->is_new);
  // Body line counts as the fixture describes them.
  auto count = [](const FileDiff& d, DiffLineKind k) {
    return std::count_if(d.lines.begin(), d.lines.end(), [k](const DiffLine& l) { return l.kind == k; });
  };
  EXPECT_EQ(count(*scene, DiffLineKind::Added), 8);
  EXPECT_EQ(count(*scene, DiffLineKind::Removed), 2);
  EXPECT_EQ(count(*s.diff_for("src/render/pipeline.rs", true), DiffLineKind::Added), 20);
  EXPECT_EQ(count(*s.diff_for("src/legacy/blit.rs", false), DiffLineKind::Removed), 6);
  EXPECT_EQ(count(*s.diff_for("docs/rendering.md", false), DiffLineKind::Added), 11);
  EXPECT_EQ(count(*s.diff_for("src/render/shaders/blur.wgsl", false), DiffLineKind::Added), 9);
  // The first tag's message is the summary of commit 4.
  EXPECT_EQ(s.tags[0].message, s.commits[4].summary);

  RepoSnapshot changed = sample::sample_snapshot();
  changed.staged.clear();
  EXPECT_EQ(sample::sample_snapshot().staged.size(), 3u);
}

TEST(SampleMode, StagingSimulations) {
  // The area numbers are 0 staged, 1 unstaged and 2 untracked, as the expected lists show. A moved
  // entry is appended to the end of its new list. When blur.wgsl is staged by hunk, the selection
  // drops to (2,0). When stage all empties untracked, the selection lands on (0,7), blur.wgsl's
  // new place.
  const struct {
    const char* name;
    std::function<void(SelvaneApp&)> op;
    std::vector<std::string> staged, unstaged, untracked;
    // Where the selection (untracked row 1, blur.wgsl) is afterwards.
    std::pair<uint8_t, size_t> selection;
  } cases[] = {
      {"stage an unstaged entry",
       [](SelvaneApp& a) { a.stage_entry(1, 1); },
       {"src/render/scene.rs", "src/render/pipeline.rs", "src/gpu/device.rs", "Cargo.toml"},
       {"src/app.rs", "src/legacy/blit.rs"},
       {"docs/rendering.md", "src/render/shaders/blur.wgsl"},
       {2, 1}},
      {"unstage a staged entry",
       [](SelvaneApp& a) { a.stage_entry(0, 0); },
       {"src/render/pipeline.rs", "src/gpu/device.rs"},
       {"src/app.rs", "Cargo.toml", "src/legacy/blit.rs", "src/render/scene.rs"},
       {"docs/rendering.md", "src/render/shaders/blur.wgsl"},
       {2, 1}},
      {"stage an untracked entry by hunk",
       [](SelvaneApp& a) { a.stage_hunk(2, 1, 0); },
       {"src/render/scene.rs", "src/render/pipeline.rs", "src/gpu/device.rs", "src/render/shaders/blur.wgsl"},
       {"src/app.rs", "Cargo.toml", "src/legacy/blit.rs"},
       {"docs/rendering.md"},
       {2, 0}},
      {"out of range moves nothing",
       [](SelvaneApp& a) { a.stage_entry(2, 9); },
       {"src/render/scene.rs", "src/render/pipeline.rs", "src/gpu/device.rs"},
       {"src/app.rs", "Cargo.toml", "src/legacy/blit.rs"},
       {"docs/rendering.md", "src/render/shaders/blur.wgsl"},
       {2, 1}},
      {"stage all",
       [](SelvaneApp& a) { a.stage_all_changes(); },
       {"src/render/scene.rs", "src/render/pipeline.rs", "src/gpu/device.rs", "src/app.rs", "Cargo.toml",
        "src/legacy/blit.rs", "docs/rendering.md", "src/render/shaders/blur.wgsl"},
       {},
       {},
       {0, 7}},
      {"unstage all",
       [](SelvaneApp& a) { a.unstage_all_changes(); },
       {},
       {"src/app.rs", "Cargo.toml", "src/legacy/blit.rs", "src/render/scene.rs", "src/render/pipeline.rs",
        "src/gpu/device.rs"},
       {"docs/rendering.md", "src/render/shaders/blur.wgsl"},
       {2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SelvaneApp app(sample::sample_snapshot());
    // Each case starts with blur.wgsl selected so that the selection outcome is comparable across
    // cases.
    app.selected_area = 2;
    app.selected_index = 1;
    c.op(app);
    EXPECT_EQ(paths(app.snapshot.staged), c.staged);
    EXPECT_EQ(paths(app.snapshot.unstaged), c.unstaged);
    EXPECT_EQ(paths(app.snapshot.untracked), c.untracked);
    for (const auto& e : app.snapshot.staged) EXPECT_EQ(e.area, ChangeArea::Staged);
    for (const auto& e : app.snapshot.unstaged) EXPECT_EQ(e.area, ChangeArea::Unstaged);
    EXPECT_EQ(std::pair(app.selected_area, app.selected_index), c.selection);
  }
  SelvaneApp app(sample::sample_snapshot());
  app.stage_entry(2, 0);
  // An untracked file staged by entry becomes an Added change.
  EXPECT_EQ(app.snapshot.staged.back().kind, ChangeKind::Added);
}

TEST(SampleMode, CommitInsertsARow) {
  SelvaneApp app(sample::sample_snapshot());
  // The summary is the first line, and the body is trimmed of its surrounding spaces and newline.
  app.commit_input.set_text("Tune the blur\n\n  Faster and prettier.  \n");
  app.commit_from_input();
  ASSERT_EQ(app.snapshot.commits.size(), 9u);
  const CommitSummary& row = app.snapshot.commits[0];
  char expected[16];
  // Worked number: 0xa10 + 503*8 is 2576 + 4024 = 6600, which is 0x19c8. %07x pads it to
  // "00019c8".
  std::snprintf(expected, sizeof expected, "%07x", 0xa10 + 503 * 8);
  EXPECT_EQ(row.id, expected);
  EXPECT_EQ(row.summary, "Tune the blur");
  EXPECT_EQ(row.body, "Faster and prettier.");
  EXPECT_EQ(row.author_name, sample::kUserName);
  EXPECT_EQ(row.relative_time, "just now");
  // The new row's parent is the former head commit a1b2c3d, and the HEAD and main labels move onto
  // the new row.
  EXPECT_EQ(row.parents, std::vector<std::string>{"a1b2c3d"});
  EXPECT_EQ(row.labels, (std::vector<RefLabel>{{"HEAD", RefLabelKind::Head}, {"main", RefLabelKind::Branch}}));
  EXPECT_EQ(paths(row.files),
            (std::vector<std::string>{"src/render/scene.rs", "src/render/pipeline.rs", "src/gpu/device.rs"}));
  EXPECT_TRUE(app.snapshot.staged.empty());
  EXPECT_TRUE(app.snapshot.commits[1].labels.empty());  // HEAD and main moved up
  // The history layout is rebuilt with one lane entry per commit, nine in all.
  EXPECT_EQ(app.history_layout.lanes.size(), 9u);
  EXPECT_EQ(app.commit_input.text(), "");
  EXPECT_EQ(app.selected_area, 1);  // the committed files are in no list: the first row left
  EXPECT_EQ(app.screen, Screen::Changes);
  // A second commit with nothing staged does nothing.
  app.commit_input.set_text("again");
  app.commit_from_input();
  EXPECT_EQ(app.snapshot.commits.size(), 9u);
}

TEST(SampleMode, OperationsThatNeedARepositoryDoNothing) {
  SelvaneApp app(sample::sample_snapshot());
  // The copy is compared at the end to show that none of the calls below changed anything.
  const RepoSnapshot before = app.snapshot;
  app.discard_entry(1, 0);
  app.discard_hunk_of(1, 0, 0);
  app.branch_input.set_text("topic");
  app.create_branch_from_input();
  app.reference_operation(RefOp::Checkout, "main");
  app.reference_operation(RefOp::Delete, "fix/scene-leak");
  app.reference_operation(RefOp::ApplyStash, "", 0);
  EXPECT_EQ(app.snapshot, before);
  EXPECT_FALSE(app.notice);
  // With no repository, a remote operation cannot start.
  EXPECT_FALSE(app.start_remote_operation(remote::RemoteKind::Fetch, std::nullopt, std::nullopt));
}
