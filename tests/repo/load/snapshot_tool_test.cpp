/*
 * Runs the snapshot tool named by SELVANE_SNAPSHOT_TOOL on a repository with one edited tracked
 * file, then parses its standard output as JSON and checks the head label, the change kind, ref
 * labels and the diff fields. On an empty directory the tool must exit with status 1 and print a
 * single line, with stderr merged into the captured output.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixture.h"

using namespace selvane;
using test::sh_quote;

TEST(SnapshotTool, PrintsJsonOrRefusesWithoutRepository) {
  test::TestRepo repo;
  repo.commit_file("src/main.rs", "fn main() {}\n", "first");
  repo.write("src/main.rs", "fn main() {\n}\n");
  const auto ok = test::run_shell(std::string(SELVANE_SNAPSHOT_TOOL) + " " + sh_quote(repo.root()));
  ASSERT_EQ(ok.status, 0);
  const auto json = nlohmann::json::parse(ok.out);
  EXPECT_EQ(json["head_label"], "main");
  EXPECT_EQ(json["unstaged"][0]["kind"], 1);
  EXPECT_EQ(json["unstaged"][0]["old_path"], nullptr);
  EXPECT_EQ(json["commits"][0]["labels"][0]["name"], "HEAD");
  ASSERT_EQ(json["diffs"].size(), 1u);
  EXPECT_EQ(json["diffs"][0]["path"], "src/main.rs");
  EXPECT_EQ(json["diffs"][0]["staged"], false);
  EXPECT_EQ(json["diffs"][0]["syntax_token"], "rs");
  EXPECT_EQ(json["diffs"][0]["hunks"][0]["old_start"], 1);
  // The first diff row carries no old line number, so it serializes as null.
  EXPECT_EQ(json["diffs"][0]["lines"][0]["old_line"], nullptr);

  test::TempDir empty;
  const auto none = test::run_shell(std::string(SELVANE_SNAPSHOT_TOOL) + " " + sh_quote(empty.path()) + " 2>&1");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "no git repository at or above " + empty.path() + "\n");
}
