// A file that is empty in the working tree and has a filter (line endings,
// ident, a driver): emptied or new, the snapshot reads it as git shows it,
// and nothing on its hunks brings the process down.
#include <gtest/gtest.h>

#include "fixture.h"
#include "repo/ops/local_ops.h"
#include "repo/snapshot.h"

using namespace selvane;
using test::TestRepo;

namespace {
std::string no_time(int64_t) { return {}; }
}  // namespace

TEST(EmptyFilteredFile, ReadAsGitShowsItAndItsHunksAreSafe) {
  const char* attributes[] = {
      "* text=auto\n",
      "*.txt text eol=crlf\n",
      "*.txt ident\n",
      "*.txt filter=upper\n",
  };
  for (const char* attrs : attributes) {
    SCOPED_TRACE(attrs);
    TestRepo repo;
    repo.git("config filter.upper.clean 'tr a-z A-Z'");
    repo.git("config filter.upper.smudge cat");
    repo.write(".gitattributes", attrs);
    repo.write("gone.txt", "ONE\nTWO\nTHREE\n");
    repo.git("add -A");
    repo.git("commit -q -m base");
    repo.write("gone.txt", "");
    repo.write("new.txt", "");

    auto snap = load_snapshot(repo.root(), no_time);
    ASSERT_TRUE(snap);
    // git's own counts: the emptied file loses its three lines; the new one
    // has none.
    EXPECT_EQ(repo.git("diff --numstat -- gone.txt"), "0\t3\tgone.txt\n");
    ASSERT_EQ(snap->unstaged.size(), 1u);
    EXPECT_EQ(snap->unstaged[0].path, "gone.txt");
    EXPECT_EQ(snap->unstaged[0].removed, 3u);
    EXPECT_EQ(snap->unstaged[0].added, 0u);
    const FileDiff* gone = snap->diff_for("gone.txt", false);
    ASSERT_NE(gone, nullptr);
    ASSERT_EQ(gone->hunks.size(), 1u);
    ASSERT_EQ(snap->untracked.size(), 1u);
    EXPECT_EQ(snap->untracked[0].path, "new.txt");

    // Hunk operations on it are refused, whole-file ones are git's.
    const std::string index_before = repo.git("ls-files -s");
    for (auto op : {+[](const std::string& r) { return apply_hunk(r, "gone.txt", 0, HunkDirection::Stage); },
                    +[](const std::string& r) { return discard_hunk(r, "gone.txt", 0); }}) {
      const Status done = op(repo.root());
      ASSERT_FALSE(done);
      EXPECT_NE(done.error().full_text().find("stage or discard the whole file"), std::string::npos)
          << done.error().full_text();
    }
    EXPECT_EQ(repo.git("ls-files -s"), index_before);
    EXPECT_EQ(repo.read("gone.txt"), "");
    ASSERT_TRUE(stage_path(repo.root(), "gone.txt"));
    EXPECT_EQ(repo.git("diff --cached --numstat"), "0\t3\tgone.txt\n");
    auto after = load_snapshot(repo.root(), no_time);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->unstaged.empty());
  }
}
