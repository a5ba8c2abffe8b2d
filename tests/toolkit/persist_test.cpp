#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "toolkit/persist.h"

using namespace vanto_ui::persist;
namespace fs = std::filesystem;

namespace {

struct Dir {
  fs::path path;
  Dir() {
    std::string t = (fs::temp_directory_path() / "vanto-persist-XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~Dir() { fs::remove_all(path); }
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(Persist, RoundTripThroughTheFile) {
  Dir dir;
  const fs::path file = dir.path / "state" / "document.json";
  {
    auto doc = Document::open_file(file);
    EXPECT_TRUE(doc->root().empty());
    ASSERT_TRUE(doc->put({}, "settings", Node::map()));
    ASSERT_TRUE(doc->put({"settings"}, "diff_layout", Node::text("split")));
    ASSERT_TRUE(doc->put({"settings"}, "wrap_lines", Node::boolean(true)));
    EXPECT_FALSE(doc->put({"missing"}, "x", Node::boolean(true)));
    EXPECT_FALSE(doc->put({"settings", "diff_layout"}, "x", Node::boolean(true)));  // a text, not a map
  }
  auto again = Document::open_file(file);
  ASSERT_NE(again->get({"settings"}, "diff_layout"), nullptr);
  EXPECT_EQ(*again->get({"settings"}, "diff_layout")->as_text(), "split");
  EXPECT_EQ(*again->get({"settings"}, "wrap_lines")->as_bool(), true);
  EXPECT_EQ(again->get({"settings"}, "absent"), nullptr);
  EXPECT_EQ(again->get({"nope"}, "diff_layout"), nullptr);
  // Only the document is left in the folder: the temporary file was renamed.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(Persist, AnUnchangedPutDoesNotRewrite) {
  Dir dir;
  const fs::path file = dir.path / "document.json";
  auto doc = Document::open_file(file);
  ASSERT_TRUE(doc->put({}, "flag", Node::boolean(true)));
  fs::remove(file);
  ASSERT_TRUE(doc->put({}, "flag", Node::boolean(true)));
  EXPECT_FALSE(fs::exists(file));
  ASSERT_TRUE(doc->put({}, "flag", Node::boolean(false)));
  EXPECT_TRUE(fs::exists(file));
}

TEST(Persist, CorruptFilesAreMovedAsideNotLost) {
  const char* bad_contents[] = {"{not json", "[1, 2]", "{\"settings\": {\"n\": 3}}"};
  for (const char* bad : bad_contents) {
    SCOPED_TRACE(bad);
    Dir dir;
    const fs::path file = dir.path / "document.json";
    std::ofstream(file) << bad;
    auto doc = Document::open_file(file);
    EXPECT_TRUE(doc->root().empty());
    bool found_aside = false;
    for (const auto& e : fs::directory_iterator(dir.path)) {
      if (e.path().filename().string().starts_with("document.json.corrupt-")) {
        found_aside = true;
        EXPECT_EQ(slurp(e.path()), bad);
      }
    }
    EXPECT_TRUE(found_aside);
    EXPECT_FALSE(fs::exists(file));
  }
}

TEST(Persist, UnwritableFolderIsAnError) {
  Dir dir;
  const fs::path blocker = dir.path / "file";
  std::ofstream(blocker) << "x";
  auto doc = Document::open_file(blocker / "document.json");  // a folder that is a file
  auto put = doc->put({}, "k", Node::boolean(true));
  ASSERT_FALSE(put);
  EXPECT_NE(put.error().find("cannot write"), std::string::npos);
}
