// The index file's version and extensions, read from indexes git wrote in
// every version, with names short and past the 12-bit length field (4095).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "fixture.h"
#include "repo/git/index_file.h"

using namespace selvane;
using test::TestRepo;

namespace {

bool has(const std::vector<std::string>& list, const char* what) {
  return std::find(list.begin(), list.end(), what) != list.end();
}

TEST(IndexFile, ExtensionsOfEveryVersion) {
  const struct {
    const char* name;
    std::vector<const char*> git;  // after a commit of a few files, whose tree git caches (TREE)
    uint32_t version;
    const char* extension;
    const char* absent;
  } cases[] = {
      {"version 2", {"status"}, 2, "TREE", "link"},
      {"version 3 (skip-worktree)", {"update-index --skip-worktree d/b.txt"}, 3, "TREE", "link"},
      {"version 4", {"update-index --index-version 4"}, 4, "TREE", "link"},
      {"split, version 2", {"update-index --split-index"}, 2, "link", "sdir"},
      {"split, version 4", {"update-index --index-version 4", "update-index --split-index"}, 4, "link", "sdir"},
      {"sparse", {"sparse-checkout set --sparse-index d"}, 3, "sdir", "link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool long_name : {false, true}) {
      SCOPED_TRACE(long_name ? "with a name of 4200 bytes" : "short names");
      TestRepo repo;
      repo.write("a.txt", "a\n");
      repo.write("d/b.txt", "b\n");
      repo.write("e/c.txt", "c\n");
      repo.git("add -A");
      if (long_name) {
        // Only in the index: no file system takes a path this long.
        std::string name;
        while (name.size() < 4200) name.append(200, 'n').append("/");
        const std::string blob = test::trimmed(repo.git("hash-object -w a.txt"));
        std::string args = "update-index --add --cacheinfo 100644,";
        args.append(blob).append(",e/").append(name).append("x");
        repo.git(args);
      }
      repo.git("commit -q -m base");
      for (const char* args : c.git) repo.git(args);
      const std::string index = repo.root() + "/.git/index";
      EXPECT_EQ(index_file_version(index), c.version);
      const auto extensions = index_file_extensions(index);
      ASSERT_TRUE(extensions);
      EXPECT_TRUE(has(*extensions, c.extension));
      EXPECT_FALSE(has(*extensions, c.absent));
      // Cut short, the entries no longer parse.
      std::filesystem::resize_file(index, std::filesystem::file_size(index) / 2);
      EXPECT_FALSE(index_file_extensions(index));
    }
  }
}

}  // namespace
