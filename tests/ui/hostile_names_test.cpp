// Names, messages and URLs from a repository someone else made: what the
// window says about them (accessibility labels, the pixels' source) shows
// every control and direction override as a visible stand-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "app_fixture.h"
#include "repo/text.h"
#include "toolkit/shown_text.h"
#include "ui_fixture.h"

using namespace selvane;
using test::sh_quote;
using test::Window;

namespace {

const std::string kEsc = "\x1b[31mred\x1b[0m.txt";
const std::string kNewline = "a\nb.txt";
const std::string kOverride = "invoice\u202Etxt.exe";
const std::string kBranch = "\u202Egnp.exe";
const std::string kTag = "v1\u2066x";

void each_node(const vanto_ui::a11y::AccessNode& n, const std::function<void(const vanto_ui::a11y::AccessNode&)>& f) {
  f(n);
  for (const auto& c : n.children) each_node(c, f);
}

}  // namespace

TEST(HostileNames, LabelsShowControlsAndOverridesVisibly) {
  test::TestRepo repo;
  repo.commit_file("base.txt", "base\n", "\x1b]0;title\x07summary with an escape");
  for (const auto& name : {kEsc, kNewline, kOverride}) repo.write(name, "x\n");
  repo.git("branch " + sh_quote(kBranch));
  repo.git("tag " + sh_quote(kTag));
  repo.git("remote add origin https://alice:s3cret@example.com/r.git");
  Window w(test::app_on(repo.root()));
  repo.git("checkout -q " + sh_quote(kBranch));
  Window on_branch(test::app_on(repo.root()));
  EXPECT_EQ(on_branch.win().window_title(),
            std::filesystem::path(repo.root()).filename().string() + " \u2014 \\u202Egnp.exe \u2014 Selvane");
  repo.git("checkout -q main");

  const struct {
    const char* key;
    std::string id;
    std::string label;
  } cases[] = {
      {"", "git.change.Stage:Untracked:" + kNewline, "Stage a\u240ab.txt"},
      {"", "git.change.Stage:Untracked:" + kEsc, "Stage \u241b[31mred\u241b[0m.txt"},
      {"", "git.change.Stage:Untracked:" + kOverride, "Stage invoice\\u202Etxt.exe"},
      {"3", "git.branch.checkout:" + kBranch, "Check out \\u202Egnp.exe"},
  };
  for (const auto& c : cases) {
    if (*c.key) w.key(vanto_ui::Key::Character, c.key);
    const auto* n = w.node(c.id);
    ASSERT_NE(n, nullptr) << c.id;
    EXPECT_EQ(n->name, c.label);
  }
  // On every screen, no label carries a raw control or override.
  for (const char* screen : {"1", "2", "3"}) {
    w.key(vanto_ui::Key::Character, screen);
    each_node(w.tree(), [&](const vanto_ui::a11y::AccessNode& n) {
      EXPECT_FALSE(vanto_ui::needs_visible_escape(n.name)) << screen << ": " << n.id;
      EXPECT_FALSE(vanto_ui::needs_visible_escape(n.description)) << screen << ": " << n.id;
    });
  }
  w.key(vanto_ui::Key::Character, "2");
  const auto* commit = w.node("git.commit:" + repo.git("rev-parse HEAD").substr(0, 40));
  ASSERT_NE(commit, nullptr);
  EXPECT_TRUE(commit->name.starts_with("\u241b]0;title\u2407summary with an escape by ")) << commit->name;
  ASSERT_EQ(w.app().snapshot.remotes.size(), 1u);
  EXPECT_EQ(w.app().snapshot.remotes[0].url, "https://alice:***@example.com/r.git");
}

// A Latin-1 byte and a real U+FFFD look the same in the window, but they are
// two files: each row has its own id (text, as the accessibility bus needs),
// and its button acts on that file alone.
TEST(HostileNames, NamesThatAreNotUtf8KeepTheirOwnIdsAndFiles) {
  test::TestRepo repo;
  repo.commit_file("base.txt", "base\n", "base");
  const std::string latin = "caf\xe9.txt", replacement = "caf\xef\xbf\xbd.txt";
  repo.write(latin, "latin\n");
  repo.write(replacement, "replacement\n");
  Window w(test::app_on(repo.root()));
  const struct {
    std::string id;
    std::string label;
  } cases[] = {
      {"git.change.Stage:Untracked.hex:636166e92e747874", "Stage caf\uFFFD.txt"},
      {"git.change.open:Untracked.hex:636166e92e747874", "Open caf\uFFFD.txt diff, ?"},
      {"git.change.Stage:Untracked:" + replacement, "Stage caf\uFFFD.txt"},
      {"git.change.open:Untracked:" + replacement, "Open caf\uFFFD.txt diff, ?"},
  };
  for (const auto& c : cases) {
    const auto* n = w.node(c.id);
    ASSERT_NE(n, nullptr) << c.id;
    EXPECT_EQ(n->name, c.label) << c.id;
  }
  std::set<std::string> ids;
  each_node(w.tree(), [&](const vanto_ui::a11y::AccessNode& n) {
    EXPECT_TRUE(is_valid_utf8(n.id)) << n.id;
    if (!n.id.empty()) {
      EXPECT_TRUE(ids.insert(n.id).second) << "two elements share " << n.id;
    }
  });

  ASSERT_TRUE(w.click(cases[0].id));
  EXPECT_EQ(repo.git("diff --cached --name-only -z"), latin + std::string(1, '\0'));
  EXPECT_EQ(repo.read(replacement), "replacement\n");
  ASSERT_TRUE(test::eventually([&] {
    w.render();
    return w.node("git.change.Unstage:Staged.hex:636166e92e747874") != nullptr;
  }));
  EXPECT_NE(w.node(cases[2].id), nullptr);

  // In a commit's file list too, each name has its own id and opens its own diff.
  repo.git("add -A");
  repo.git("commit -q -m both");
  Window history(test::app_on(repo.root()));
  history.key(vanto_ui::Key::Character, "2");
  ASSERT_TRUE(history.node("git.commit-file:" + replacement));
  ASSERT_TRUE(history.click("git.commit-file.hex:636166e92e747874"));
  ASSERT_TRUE(history.app().commit_view.diff);
  EXPECT_EQ(history.app().commit_view.diff->path, latin);
  EXPECT_EQ(history.app().commit_view.diff->lines.back().text, "latin");
}
