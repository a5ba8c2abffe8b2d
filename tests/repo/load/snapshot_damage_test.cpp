// Damage that would make a snapshot false rather than incomplete: the load
// says what it could not read, where git itself refuses too.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "fixture.h"
#include "json_query.h"
#include "repo/snapshot.h"

using namespace selvane;

TEST(SnapshotDamage, UnreadableIndexOrReferencesAreSaid) {
  const struct {
    const char* name;
    std::function<void(test::TestRepo&)> damage;
    const char* git_check;       // a git command that fails on the same damage (empty: git succeeds)
    std::string expected_start;  // of load_error; empty: the load is whole
  } cases[] = {
      {"healthy", [](test::TestRepo&) {}, "", ""},
      {"no commits yet", [](test::TestRepo& r) { r.git("checkout -q --orphan fresh"); }, "", ""},
      {"truncated index", [](test::TestRepo& r) { std::filesystem::resize_file(r.root() + "/.git/index", 30); },
       "status --short", "the index: "},
      {"garbage packed-refs",
       [](test::TestRepo& r) {
         r.git("pack-refs --all");
         r.write(".git/packed-refs", "garbage here\nmore\n");
       },
       "rev-parse HEAD", "the references: "},
      {"HEAD at a garbage reference", [](test::TestRepo& r) { r.write(".git/refs/heads/main", "not an id\n"); },
       "rev-parse HEAD", "HEAD: corrupted loose reference file: refs/heads/main"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    repo.write("a.txt", "b\n");
    c.damage(repo);
    if (*c.git_check) {
      EXPECT_NE(repo.try_git(c.git_check).status, 0) << "git reads it: " << c.git_check;
    }
    auto snapshot = load_snapshot(repo.root(), {});
    ASSERT_TRUE(snapshot);
    if (c.expected_start.empty()) {
      EXPECT_EQ(snapshot->load_error, "");
    } else {
      EXPECT_TRUE(snapshot->load_error.starts_with(c.expected_start)) << snapshot->load_error;
    }
    // The snapshot tool prints it too: a dump that looks whole and is not would mislead as much.
    const auto printed = test::run_shell(std::string(SELVANE_SNAPSHOT_TOOL) + " " + test::sh_quote(repo.root()));
    ASSERT_EQ(printed.status, 0);
    if (c.expected_start.empty()) {
      EXPECT_EQ(test::json_text_at(printed.out, "/load_error"), "null");
    } else {
      EXPECT_EQ(test::json_string_at(printed.out, "/load_error"), snapshot->load_error);
    }
  }
}
