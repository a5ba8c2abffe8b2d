// The accessibility bridge through Qt's own accessibility interfaces, the way
// Qt's AT-SPI bridge reads it: one object per node, kept across frames by id,
// changes announced, presses routed to the application, and nothing built
// while no tool asks.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QWindow>

#include <string>
#include <utility>
#include <vector>

#include "desktop/access_bridge.h"
#include "toolkit/application.h"
#include "toolkit/render.h"

using namespace vanto_ui;

namespace {

// An application whose accessibility tree is whatever the test last stored in `tree`; it draws
// nothing and records what the bridge asks of it.
class TreeApp : public Application {
 public:
  a11y::AccessNode tree;
  // Counts calls to accessibility(), which is how the last test tells when the bridge built the
  // tree.
  int builds = 0;
  // Each routed action as (node id, kind), in the order it arrived.
  std::vector<std::pair<std::string, a11y::ActionKind>> actions;

  void layout(const Rect&) override {}
  void draw(Frame&) override {}
  // Returns a copy, so a test can store the next frame's tree and then call turn_done.
  a11y::AccessNode accessibility() override {
    ++builds;
    return tree;
  }
  bool perform_action(const std::string& id, const a11y::Action& action) override {
    actions.emplace_back(id, action.kind);
    // Returns true for every action.
    return true;
  }
};

// The rectangle is left, top, right, bottom: {10, 20, 30, 40} is 20 wide and 20 high.
a11y::AccessNode node(const char* id, a11y::Role role, const char* name, Rect rect, bool selected = false) {
  a11y::AccessNode n;
  n.id = id;
  n.role = role;
  n.name = name;
  n.selected = selected;
  n.rect = rect;
  return n;
}

// The root always has id "app" and the Window role; only its children vary between tests.
a11y::AccessNode root_with(std::vector<a11y::AccessNode> children) {
  a11y::AccessNode root;
  root.id = "app";
  root.role = a11y::Role::Window;
  return std::move(root).with_children(std::move(children));
}

class AccessBridgeTest : public ::testing::Test {
 protected:
  // The window sits at (40, 30), and that offset is added to every node's rectangle on screen.
  void SetUp() override { window_.setGeometry(40, 30, 400, 300); }

  // Exists only to call ensure_gui during member construction, ahead of window_ in declaration
  // order.
  struct Gui {
    Gui() { ensure_gui(GuiMode::Headless); }
  } gui_;  // before the window: a window needs the application object
  QWindow window_;
  TreeApp app_;
};

TEST_F(AccessBridgeTest, EachNodeIsOneObjectWithItsRoleNameIdPlaceAndPress) {
  app_.tree = root_with({node("git.stage", a11y::Role::Button, "Stage a.txt", {10, 20, 30, 40}),
                         node("git.tab", a11y::Role::Tab, "Changes", {50, 0, 90, 16}, true),
                         node("git.message", a11y::Role::TextInput, "Commit message", {0, 100, 200, 140})});
  // The third child is the text input.
  app_.tree.children[2].description = "fix typo";  // a text input's description is its text
  int presses_seen = 0;
  // The callback runs once for each action routed to the application, press or focus alike.
  AccessBridge bridge(window_, app_, [&] { ++presses_seen; });
  QAccessibleInterface* w = QAccessible::queryAccessibleInterface(&window_);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->role(), QAccessible::Window);
  ASSERT_EQ(w->childCount(), 3);
  // Description carries the node's id and Name carries its name; the root's id is "app".
  EXPECT_EQ(w->text(QAccessible::Description), "app");

  QAccessibleInterface* stage = w->child(0);
  EXPECT_EQ(stage->role(), QAccessible::Button);
  EXPECT_EQ(stage->text(QAccessible::Name), "Stage a.txt");
  EXPECT_EQ(stage->text(QAccessible::Description), "git.stage");
  // The child reports the very root object it was reached from, so parent() and indexOfChild()
  // agree.
  EXPECT_EQ(stage->parent(), w);
  EXPECT_EQ(w->indexOfChild(stage), 0);
  // Screen pixels: the window's place plus the node's rectangle.
  EXPECT_EQ(stage->rect(), QRect(50, 50, 20, 20));
  // childAt takes screen coordinates; (55, 55) falls inside (50, 50) to (70, 70).
  EXPECT_EQ(w->childAt(55, 55), stage);

  QAccessibleInterface* tab = w->child(1);
  EXPECT_EQ(tab->role(), QAccessible::PageTab);
  EXPECT_TRUE(tab->state().selected);
  QAccessibleInterface* input = w->child(2);
  // A text input is focusable but not focused here; in the next test the same flag passed to
  // node() shows as focus.
  EXPECT_EQ(input->role(), QAccessible::EditableText);
  EXPECT_TRUE(input->state().focusable);
  EXPECT_FALSE(input->state().focused);
  ASSERT_NE(input->textInterface(), nullptr);
  // From "fix typo", (0, -1) gives the whole text and (4, 8) gives characters 4 to 7, "typo", of
  // eight in all.
  EXPECT_EQ(input->textInterface()->text(0, -1), "fix typo");
  EXPECT_EQ(input->textInterface()->text(4, 8), "typo");
  EXPECT_EQ(input->textInterface()->characterCount(), 8);
  // Only a text input gets a text interface.
  EXPECT_EQ(stage->textInterface(), nullptr);

  ASSERT_NE(stage->actionInterface(), nullptr);
  // A button offers press and nothing else.
  EXPECT_EQ(stage->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  stage->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  input->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
  const std::vector<std::pair<std::string, a11y::ActionKind>> want = {{"git.stage", a11y::ActionKind::Press},
                                                                      {"git.message", a11y::ActionKind::Focus}};
  // Press and set-focus reach perform_action as Press and Focus, with each node's id, in call
  // order.
  EXPECT_EQ(app_.actions, want);
  EXPECT_EQ(presses_seen, 2);
}

// What the new tree announces is checked where it is heard, over AT-SPI
// (tests/window/atspi_test.cpp): Qt drops announcements while no tool listens.
TEST_F(AccessBridgeTest, ANewFrameKeepsEachNodesObjectById) {
  app_.tree = root_with({node("git.stage", a11y::Role::Button, "Stage a.txt", {0, 0, 10, 10}),
                         node("git.tab", a11y::Role::Tab, "History", {0, 20, 10, 30}, true),
                         node("git.message", a11y::Role::TextInput, "Commit message", {0, 40, 10, 50})});
  AccessBridge bridge(window_, app_, [] {});
  QAccessibleInterface* w = QAccessible::queryAccessibleInterface(&window_);
  ASSERT_EQ(w->childCount(), 3);
  QAccessibleInterface* stage = w->child(0);
  // Unique ids let the test ask Qt's registry about a node after it has gone.
  const QAccessible::Id stage_id = QAccessible::uniqueId(stage);
  const QAccessible::Id tab_id = QAccessible::uniqueId(w->child(1));

  // The next frame: a row appears before the button, the button is renamed,
  // the tab is gone and the input has the focus.
  app_.tree = root_with({node("git.new", a11y::Role::Button, "Stage b.txt", {0, 60, 10, 70}),
                         node("git.stage", a11y::Role::Button, "Unstage a.txt", {0, 0, 10, 10}),
                         node("git.message", a11y::Role::TextInput, "Commit message", {0, 40, 10, 50}, true)});
  // turn_done marks the end of a frame; the bridge then takes the new tree and matches nodes by
  // id.
  bridge.turn_done();
  ASSERT_EQ(w->childCount(), 3);
  // git.stage keeps its object though it moved from index 0 to 1 and was renamed.
  EXPECT_EQ(w->child(1), stage) << "the same element keeps its object";
  EXPECT_EQ(QAccessible::uniqueId(w->child(1)), stage_id);
  EXPECT_EQ(stage->text(QAccessible::Name), "Unstage a.txt");
  EXPECT_EQ(w->indexOfChild(stage), 1);
  EXPECT_EQ(QAccessible::accessibleInterface(tab_id), nullptr) << "a gone node leaves Qt's registry";
  EXPECT_TRUE(w->child(2)->state().focused);
  EXPECT_EQ(w->focusChild(), w->child(2));

  // Two kept nodes trade places.
  app_.tree = root_with({node("git.new", a11y::Role::Button, "Stage b.txt", {0, 60, 10, 70}),
                         node("git.message", a11y::Role::TextInput, "Commit message", {0, 40, 10, 50}, true),
                         node("git.stage", a11y::Role::Button, "Unstage a.txt", {0, 0, 10, 10})});
  // Reordering kept nodes keeps their objects and updates their indexes.
  bridge.turn_done();
  EXPECT_EQ(w->child(2), stage);
  EXPECT_EQ(w->indexOfChild(stage), 2);
  EXPECT_EQ(w->child(1)->text(QAccessible::Description), "git.message");
}

TEST_F(AccessBridgeTest, NothingIsBuiltUntilAToolAsksAndOnceAFrame) {
  app_.tree = root_with({node("git.stage", a11y::Role::Button, "Stage a.txt", {0, 0, 10, 10})});
  AccessBridge bridge(window_, app_, [] {});
  // Three frames end with no one asking, and the tree must not be built.
  for (int i = 0; i < 3; ++i) bridge.turn_done();
  EXPECT_EQ(app_.builds, 0) << "frames with no tool listening built the tree";
  QAccessibleInterface* w = QAccessible::queryAccessibleInterface(&window_);
  EXPECT_EQ(w->childCount(), 1);
  EXPECT_EQ(w->child(0)->text(QAccessible::Name), "Stage a.txt");
  // childCount() and child(0) in the same frame share the single build.
  EXPECT_EQ(app_.builds, 1) << "questions between frames rebuilt the tree";
  bridge.turn_done();
  EXPECT_EQ(w->childCount(), 1);
  // After a frame ends, the next question builds once more.
  EXPECT_EQ(app_.builds, 2);
}

}  // namespace
