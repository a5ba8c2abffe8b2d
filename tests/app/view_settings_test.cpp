/*
 * Checks how the view settings move between a SelvaneApp and the "settings" map of a persisted
 * Document. peek_settings only reads the document and falls back to defaults. sync_settings writes
 * the app's settings into the document on the first sync and follows the document on later ones.
 * apply_view_action stores one changed setting, and sync_document turns a storage problem into the
 * app's notice a single time. Each test builds the document first, then constructs the app, then
 * syncs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/selvane_app.h"
#include "app/view_settings.h"
#include "app_fixture.h"

using namespace selvane;
using namespace selvane::app;
using vanto_ui::persist::Document;
using vanto_ui::persist::Node;

namespace {

std::string stored_text(const Document& d, const char* key) {
  const Node* n = d.get({"settings"}, key);
  return n && n->as_text() ? *n->as_text() : "<none>";
}
// Gives three states (1, 0, and -1 for missing or not a boolean), so a text "true" is never read
// as a stored true.
int stored_bool(const Document& d, const char* key) {
  const Node* n = d.get({"settings"}, key);
  return n && n->as_bool() ? (*n->as_bool() ? 1 : 0) : -1;
}

}  // namespace

TEST(ViewSettings, NewDocumentGetsTheDefaultsWrittenOnFirstSync) {
  Document doc;
  // A document with no settings map reads as the defaults, and reading it must not create the map.
  EXPECT_EQ(peek_settings(doc), ViewSettings{});
  EXPECT_EQ(doc.map_at({"settings"}), nullptr);  // peeking changes nothing
  SelvaneApp app(RepoSnapshot{});
  sync_settings(app, doc);
  EXPECT_EQ(app.settings, ViewSettings{});
  // The first sync writes every default back, with the layout stored as lowercase text.
  EXPECT_EQ(stored_text(doc, "diff_layout"), "unified");
  EXPECT_EQ(stored_bool(doc, "show_whitespace"), 0);
  EXPECT_EQ(stored_bool(doc, "syntax_highlight"), 1);
  EXPECT_EQ(stored_bool(doc, "wrap_lines"), 0);
}

TEST(ViewSettings, DecodingAndNormalising) {
  Document doc;
  ASSERT_TRUE(doc.put({}, "settings", Node::map()));
  ASSERT_TRUE(doc.put({"settings"}, "diff_layout", Node::text("Split")));
  ASSERT_TRUE(doc.put({"settings"}, "show_whitespace", Node::text("true")));  // wrong type
  ASSERT_TRUE(doc.put({"settings"}, "wrap_lines", Node::boolean(true)));
  // Decoding is strict. "Split" with a capital stays Unified, and a text "true" stays false. Any
  // unusable value falls back to its default.
  const ViewSettings read = peek_settings(doc);
  EXPECT_EQ(read.diff_layout, DiffLayout::Unified);
  EXPECT_FALSE(read.show_whitespace);
  EXPECT_TRUE(read.syntax_highlight);  // missing reads as on
  EXPECT_TRUE(read.wrap_lines);
  SelvaneApp app(RepoSnapshot{});
  // The first sync writes the normalised values back over what was stored, so "Split" becomes
  // "unified".
  sync_settings(app, doc);
  EXPECT_EQ(stored_text(doc, "diff_layout"), "unified");
  EXPECT_EQ(stored_bool(doc, "show_whitespace"), 0);
  // Later syncs follow the document.
  ASSERT_TRUE(apply_view_action(act::SetDiffLayout{"split"}, doc));
  sync_settings(app, doc);
  EXPECT_EQ(app.settings.diff_layout, DiffLayout::Split);
}

TEST(ViewSettings, SettingsEntryOfTheWrongTypeIsReplaced) {
  Document doc;
  // A settings entry that is not a map reads as the defaults, and the sync replaces it with a map
  // of all four keys.
  ASSERT_TRUE(doc.put({}, "settings", Node::text("oops")));
  EXPECT_EQ(peek_settings(doc), ViewSettings{});
  SelvaneApp app(RepoSnapshot{});
  sync_settings(app, doc);
  ASSERT_NE(doc.map_at({"settings"}), nullptr);
  EXPECT_EQ(doc.map_at({"settings"})->size(), 4u);
}

TEST(ViewSettings, ApplyingActions) {
  Document doc;
  const struct {
    SelvaneAction action;
    const char* key;
    const char* text;
    int flag;
  } cases[] = {
      {act::SetDiffLayout{""}, "diff_layout", "unified", -1},
      {act::SetDiffLayout{"SPLIT"}, "diff_layout", "unified", -1},
      {act::SetDiffLayout{"split"}, "diff_layout", "split", -1},
      {act::SetShowWhitespace{true}, "show_whitespace", nullptr, 1},
      {act::SetSyntaxHighlight{false}, "syntax_highlight", nullptr, 0},
      {act::SetWrapLines{true}, "wrap_lines", nullptr, 1},
  };
  // All cases share one document and run in order. An empty or uppercase layout stores "unified",
  // and only the exact "split" stores "split".
  for (const auto& c : cases) {
    ASSERT_TRUE(apply_view_action(c.action, doc));
    if (c.text) {
      EXPECT_EQ(stored_text(doc, c.key), c.text);
    } else {
      EXPECT_EQ(stored_bool(doc, c.key), c.flag);
    }
  }
}

TEST(ViewSettings, SplitFromTheEnvironmentReplacesAllFourOnFirstSync) {
  // With SELVANE_SPLIT set as here, the app is constructed already forced to Split. Its first sync
  // then overwrites all four stored keys, so the stored wrap_lines true and syntax_highlight false
  // give way to the app's values.
  test::EnvGuard env;
  env.set("SELVANE_SPLIT", "0");
  Document doc;
  ASSERT_TRUE(doc.put({}, "settings", Node::map()));
  ASSERT_TRUE(doc.put({"settings"}, "wrap_lines", Node::boolean(true)));
  ASSERT_TRUE(doc.put({"settings"}, "syntax_highlight", Node::boolean(false)));
  SelvaneApp app(RepoSnapshot{});
  EXPECT_TRUE(app.split_forced);
  EXPECT_EQ(app.settings.diff_layout, DiffLayout::Split);
  sync_settings(app, doc);
  EXPECT_EQ(stored_text(doc, "diff_layout"), "split");
  EXPECT_EQ(stored_bool(doc, "wrap_lines"), 0);
  EXPECT_EQ(stored_bool(doc, "syntax_highlight"), 1);
}

// Settings that cannot be stored are said once, as the notice, and the
// settings go on in memory.
TEST(ViewSettings, AStorageProblemBecomesTheNoticeOnce) {
  test::TempDir dir;
  const std::string open_to_all = dir.path() + "/state";
  ASSERT_EQ(::mkdir(open_to_all.c_str(), 0777), 0);
  // The chmod is needed because mkdir's mode is trimmed by the umask, so only chmod makes the
  // directory writable by everyone.
  ASSERT_EQ(::chmod(open_to_all.c_str(), 0777), 0);
  auto doc = Document::open_file(open_to_all + "/document.json");
  SelvaneApp app(RepoSnapshot{});
  app.sync_document(*doc);
  EXPECT_EQ(app.notice, "settings are kept in memory only: " + open_to_all + " is writable by other users (mode 777)");
  app.notice.reset();
  // Even when nothing can be stored, the action still changes the document in memory, and the next
  // sync takes it up.
  ASSERT_TRUE(apply_view_action(act::SetWrapLines{true}, *doc));
  app.sync_document(*doc);
  EXPECT_TRUE(app.settings.wrap_lines);
  EXPECT_FALSE(app.notice) << "the same problem is not said again";
}
