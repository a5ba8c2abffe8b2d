// The window as a screen reader meets it: the real program under its own X
// server and session bus, the AT-SPI stack started beside it, and an
// assistive tool (pyatspi) that reads the window's accessible objects and
// presses one. What the tool reads must be what the control socket says of
// the same elements, and its press must do what a click does.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "atspi_session.h"
#include "fixture.h"
#include "live_window.h"

namespace selvane::test {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The tool's answer, asked again until it has one (the program registers
// with the AT-SPI registry a moment after the launcher appears) or `seconds`
// have passed.
json ask_until(const AtSpiSession& session, const std::string& args, const std::function<bool(const json&)>& good,
               double seconds = 20) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  json last;
  do {
    const CommandResult r = session.tool(args);
    last = json::parse(r.out, nullptr, false);
    if (r.status == 0 && !last.is_discarded() && good(last)) return last;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  } while (Clock::now() < deadline);
  ADD_FAILURE() << "the assistive tool never saw what it waited for; last answer: "
                << (last.is_discarded() ? std::string("(not JSON)") : last.dump());
  return last;
}

const json* node_with_id(const json& window, const std::string& id) {
  for (const json& n : window["children"])
    if (n.value("id", "") == id) return &n;
  return nullptr;
}

bool has_state(const json& node, const char* state) {
  for (const json& s : node["states"])
    if (s == state) return true;
  return false;
}

TEST(AtSpi, ToolReadsTheTreeAndStagesAFileByItsLabel) {
  XServer x(2000, 1300);
  AtSpiSession session(x);
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "base");
  repo.commit_file("b.txt", "b\n", "more");
  repo.write("a.txt", "a edited\n");
  repo.write("b.txt", "b edited\n");
  // At a scale of 2 the tool's screen pixels are twice the window's logical ones.
  const double scale = 2;
  LiveWindow w(x, SELVANE_BINARY, repo.root(), {900, 600, scale, session.env()});
  session.start_accessibility();

  const json window = ask_until(session, "tree", [](const json& t) {
    return t.contains("children") && node_with_id(t, "git.change.Stage:Unstaged:a.txt") != nullptr;
  });
  ASSERT_TRUE(window.contains("children"));
  EXPECT_EQ(window["role"], "frame");
  EXPECT_EQ(window["name"], w.title());
  EXPECT_EQ(window["id"], "selvane");

  // Names, roles, states and places, against what the control socket says.
  const auto [ox, oy] = w.screen_origin();
  struct Expected {
    const char* id;
    const char* role;
    const char* state;  // one state it must have, or none
    bool pressable;
  };
  const Expected expected[] = {{"git.change.Stage:Unstaged:a.txt", "push button", nullptr, true},
                               {"git.change.open:Unstaged:b.txt", "list item", nullptr, true},
                               {"git.screen.changes", "page tab", "selected", true},
                               {"git.commit-message", "text", "focusable", false},
                               {"git.status", "label", nullptr, false}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.id);
    const json* node = node_with_id(window, e.id);
    ASSERT_NE(node, nullptr);
    const json located = json::parse(w.request(json{{"op", "locate"}, {"id", e.id}}.dump()));
    ASSERT_TRUE(located.value("ok", false)) << located.dump();
    EXPECT_EQ((*node)["name"], located["name"]);
    EXPECT_EQ((*node)["role"], e.role);
    if (e.state != nullptr) {
      EXPECT_TRUE(has_state(*node, e.state)) << (*node)["states"].dump();
    }
    EXPECT_EQ((*node)["actions"].size() == 1 && (*node)["actions"][0] == "Press", e.pressable) << (*node)["actions"];
    const auto& r = located["rect"];
    const auto& ext = (*node)["extents"];
    const double want[] = {ox + r[0].get<double>() * scale, oy + r[1].get<double>() * scale,
                           (r[2].get<double>() - r[0].get<double>()) * scale,
                           (r[3].get<double>() - r[1].get<double>()) * scale};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(ext[i].get<double>(), want[i], 1.0) << "extent " << i;
  }
  EXPECT_FALSE(has_state(*node_with_id(window, "git.screen.history"), "selected"));

  // The press goes the way a click goes: the file is staged, and the tree the
  // tool reads next has the row's new control in place of the old one.
  // The tool listens as it presses: a screen reader hears of the new row's
  // control as the window shows it.
  const CommandResult pressed =
      session.tool("press " + sh_quote("Stage a.txt") + " " + sh_quote("git.change.Unstage:Staged:a.txt"));
  ASSERT_EQ(pressed.status, 0) << pressed.out;
  const json press = json::parse(pressed.out);
  EXPECT_EQ(press["pressed"], "git.change.Stage:Unstaged:a.txt");
  EXPECT_EQ(press["done"], true);
  const json added = json::array({"object:children-changed:add", "selvane", "git.change.Unstage:Staged:a.txt"});
  const bool announced = std::find(press["heard"].begin(), press["heard"].end(), added) != press["heard"].end();
  EXPECT_TRUE(announced) << "heard: " << press["heard"].dump();
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (trimmed(repo.git("diff --cached --name-only")).empty() && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(trimmed(repo.git("diff --cached --name-only")), "a.txt");
  const json after = ask_until(session, "tree", [](const json& t) {
    return t.contains("children") && node_with_id(t, "git.change.Unstage:Staged:a.txt") != nullptr;
  });
  ASSERT_TRUE(after.contains("children"));
  EXPECT_EQ((*node_with_id(after, "git.change.Unstage:Staged:a.txt"))["name"], "Unstage a.txt");
  EXPECT_EQ(node_with_id(after, "git.change.Stage:Unstaged:a.txt"), nullptr);
  EXPECT_NE(node_with_id(after, "git.change.Stage:Unstaged:b.txt"), nullptr);
  EXPECT_EQ(w.settle().differing, 0) << "the window never showed the state after the press";

  // What is typed into the commit message is read back as the input's text.
  const auto input = w.locate("git.commit-message");
  ASSERT_TRUE(input);
  w.click(input->center().x, input->center().y);
  w.type("fix it");
  const json typed = ask_until(session, "tree", [](const json& t) {
    const json* n = t.contains("children") ? node_with_id(t, "git.commit-message") : nullptr;
    return n != nullptr && (*n)["text"] == "fix it";
  });
  ASSERT_TRUE(typed.contains("children"));
  EXPECT_TRUE(has_state(*node_with_id(typed, "git.commit-message"), "focused"));
}

}  // namespace
}  // namespace selvane::test
