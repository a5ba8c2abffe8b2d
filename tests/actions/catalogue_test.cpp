/*
 * Tests the action catalogue: the resource tree that build_resources derives from a SelvaneApp,
 * with ids made of a prefix plus the hex of a name's bytes, labels for people, ordered action
 * lists and destructive flags. Most tests then act on that tree from outside through a WindowApp:
 * sync_document fills the persisted document, register_action_kind gives the registry its handler,
 * and action_host::invoke, answer_control_request or dispatch_operation run an action against a
 * real temporary repository or the sample snapshot. Results are checked both in the answers and in
 * git's own view of the index and working files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "actions/catalogue.h"
#include "app/action_kind.h"
#include "app/dispatcher.h"
#include "app_fixture.h"
#include "automation/action_host.h"
#include "automation/control_request.h"
#include "main/window_app.h"
#include "sample/sample_snapshot.h"

using namespace selvane;
using vanto_actions::resource::Resource;

namespace {

// Keeps the names in their listed order, so comparing with a vector checks the order as well as
// the set.
std::vector<std::string> action_names(const Resource& r) {
  std::vector<std::string> out;
  for (const auto& a : r.actions) out.push_back(a.name);
  return out;
}

}  // namespace

// With no repository and an empty snapshot, nothing is offered at all, not even an empty root.
TEST(Catalogue, EmptyStateHasNoResources) {
  app::SelvaneApp empty(RepoSnapshot{});
  empty.no_repository = true;
  EXPECT_TRUE(actions::build_resources(empty, {}).empty());
}

TEST(Catalogue, TreeShapeOrdersAndIdentifiersOnTheSample) {
  app::SelvaneApp a(sample::sample_snapshot());
  const auto roots = actions::build_resources(a, {});
  ASSERT_EQ(roots.size(), 1u);
  const Resource& repo = roots[0];
  // The root id hexes the whole repository path, while the label shows only its last component.
  EXPECT_EQ(repo.id, "selvane.repo:" + actions::hex("/var/workspace/renderer"));
  EXPECT_EQ(repo.label, "renderer");
  // The order is part of the contract: index 9 is "commit", which the checks on description and
  // params below rely on.
  EXPECT_EQ(action_names(repo),
            (std::vector<std::string>{"diff-layout", "syntax-highlight", "show-whitespace", "wrap-lines",
                                      "show-changes", "show-history", "show-branches", "stage-all", "unstage-all",
                                      "commit", "create-branch", "save-stash", "refresh", "undo-discard"}));
  std::vector<std::string> collections;
  for (const auto& c : repo.children) collections.push_back(c.id);
  EXPECT_EQ(collections, (std::vector<std::string>{"selvane.changes", "selvane.history", "selvane.branches",
                                                   "selvane.tags", "selvane.stashes", "selvane.remotes"}));
  // The first collection lists each change as its own resource: eight in the sample.
  const Resource& changes = repo.children[0];
  ASSERT_EQ(changes.children.size(), 8u);
  // Change ids take the form selvane.diff:<area>:<hex of path>, and labels append the area after
  // an em dash.
  EXPECT_EQ(changes.children[0].id, "selvane.diff:staged:" + actions::hex("src/render/scene.rs"));
  EXPECT_EQ(changes.children[0].label, "src/render/scene.rs \u2014 staged");
  EXPECT_EQ(action_names(changes.children[0]), (std::vector<std::string>{"open", "unstage", "unstage-lines"}));
  // Index 3 is an unstaged change: besides open it offers stage and discard, whole or by lines,
  // and only discard is marked destructive.
  EXPECT_EQ(action_names(changes.children[3]),
            (std::vector<std::string>{"open", "stage", "discard", "stage-lines", "discard-lines"}));
  EXPECT_TRUE(changes.children[3].actions[2].destructive);
  EXPECT_FALSE(changes.children[3].actions[1].destructive);
  const Resource& history = repo.children[1];
  // Commits are addressed by their short hash as is; files inside a commit add the hex of their
  // path after it.
  EXPECT_EQ(history.children[0].id, "selvane.commit:a1b2c3d");
  ASSERT_EQ(history.children[0].children.size(), 1u);
  EXPECT_EQ(history.children[0].children[0].id,
            "selvane.commit-file:a1b2c3d:" + actions::hex("src/render/pipeline.rs"));
  const Resource& branches = repo.children[2];
  // The first branch offers no actions, and delete on another local branch is flagged destructive.
  EXPECT_TRUE(branches.children[0].actions.empty());  // the current branch
  EXPECT_EQ(action_names(branches.children[1]), (std::vector<std::string>{"checkout", "delete"}));
  EXPECT_TRUE(branches.children[1].actions[1].destructive);
  EXPECT_EQ(action_names(branches.children[3]), std::vector<std::string>{"checkout"});  // remote-tracking
  EXPECT_EQ(repo.children[4].children[1].id, "selvane.stash:1");
  EXPECT_EQ(action_names(repo.children[5].children[0]), (std::vector<std::string>{"fetch", "pull", "push"}));
  // The payload is the JSON operation that the action dispatches, naming its remote.
  EXPECT_EQ(repo.children[5].children[0].actions[0].payload, R"({"Fetch":{"remote":"origin"}})");
  EXPECT_EQ(repo.actions[9].description, "Create a commit from the currently staged changes");
  // The commit action takes its message through the parameter "value", as the invocation in
  // InvokingThroughTheHost passes it.
  EXPECT_EQ(repo.actions[9].params[0].key, "value");
}

TEST(Catalogue, FileStagedAndModifiedIsListedTwiceAndNonAsciiPathsAreHex) {
  test::TestRepo repo;
  repo.commit_file("caf\xc3\xa9.txt", "1\n", "first");
  repo.write("caf\xc3\xa9.txt", "2\n");
  repo.git("add .");
  repo.write("caf\xc3\xa9.txt", "3\n");
  // The index holds "2" and the working copy "3", so the one file shows up as both a staged and an
  // unstaged change.
  auto a = test::app_on(repo.root());
  const auto roots = actions::build_resources(*a, {});
  const Resource& changes = roots[0].children[0];
  ASSERT_EQ(changes.children.size(), 2u);
  // The hex covers the UTF-8 bytes: "caf" is 636166, the two bytes of é are c3a9, and ".txt" is
  // 2e747874.
  EXPECT_EQ(changes.children[0].id, "selvane.diff:staged:636166c3a92e747874");
  EXPECT_EQ(changes.children[0].label, "caf\xc3\xa9.txt \u2014 staged");
  EXPECT_EQ(action_names(changes.children[0]), (std::vector<std::string>{"open", "unstage", "unstage-lines"}));
  EXPECT_EQ(changes.children[1].id, "selvane.diff:unstaged:636166c3a92e747874");
  EXPECT_EQ(action_names(changes.children[1]),
            (std::vector<std::string>{"open", "stage", "discard", "stage-lines", "discard-lines"}));
}

// A Latin-1 byte and a real U+FFFD share a label but are two resources:
// each id carries its own bytes, and each action reaches its own file.
TEST(Catalogue, NamesThatAreNotUtf8AreTwoResourcesActingAlone) {
  test::TestRepo repo;
  // The first name has a lone byte e9 that is not valid UTF-8; the second holds the real U+FFFD
  // bytes ef bf bd.
  const std::string latin = "caf\xe9.txt", replacement = "caf\xef\xbf\xbd.txt";
  repo.write(latin, "1\n");
  repo.write(replacement, "1\n");
  repo.git("add -A");
  repo.git("commit -q -m base");
  repo.write(latin, "2\n");
  repo.write(replacement, "2\n");
  // An untracked file with an invalid byte, removed near the end so that staging it is refused.
  const std::string untracked = "n\xe9w.txt";
  repo.write(untracked, "new\n");
  vanto_ui::persist::Document doc;
  WindowApp win(test::app_on(repo.root()));
  // The document must be synced before resources or invoke can see the window.
  win.sync_document(doc);
  vanto_ui::app::ActionRegistry registry;
  app::register_action_kind(registry);
  // The two ids differ only in the hex of the middle bytes (e9 against efbfbd), which is what
  // keeps the files apart.
  const std::string latin_id = "selvane.diff:unstaged:636166e92e747874";
  const std::string replacement_id = "selvane.diff:unstaged:636166efbfbd2e747874";
  {
    const auto roots = win.resources(doc);
    const Resource& changes = roots[0].children[0];
    // Three entries: the two modified files and the untracked one.
    ASSERT_EQ(changes.children.size(), 3u);
    EXPECT_EQ(changes.children[0].id, latin_id);
    EXPECT_EQ(changes.children[1].id, replacement_id);
    // Both labels show U+FFFD, so a label alone cannot tell the files apart.
    for (size_t i : {0, 1}) EXPECT_EQ(changes.children[i].label, "caf\uFFFD.txt \u2014 unstaged");
  }
  // The tree is valid JSON for a script, both files in it.
  const auto listed =
      nlohmann::json::parse(vanto_ui::answer_control_request(win, doc, registry, R"({"op":"resources"})"));
  const std::string text = listed.dump();
  EXPECT_NE(text.find(latin_id), std::string::npos);
  EXPECT_NE(text.find(replacement_id), std::string::npos);

  auto invoke = [&](const std::string& id, const char* action) {
    const auto r = vanto_ui::action_host::invoke(win, doc, registry, id, action, {}, false);
    EXPECT_EQ(r.kind, vanto_ui::action_host::InvokeResult::Ok) << id << " " << action << ": " << r.text;
  };
  // -z makes git print the raw bytes followed by a NUL instead of a quoted name, so the check
  // compares exact bytes.
  invoke(latin_id, "stage");
  EXPECT_EQ(repo.git("diff --cached --name-only -z"), latin + std::string(1, '\0'));
  // Discarding the look-alike restores its committed text and leaves both the other file and the
  // index untouched.
  invoke(replacement_id, "discard");
  EXPECT_EQ(repo.read(replacement), "1\n");
  EXPECT_EQ(repo.read(latin), "2\n");
  EXPECT_EQ(repo.git("diff --cached --name-only -z"), latin + std::string(1, '\0'));
  // A script that has only the bytes' hex addresses the file as well.
  const auto unstaged =
      app::dispatch_operation(win.app(), 1, "selvane.operation", R"({"UnstageFile":{"path_hex":"636166e92e747874"}})");
  EXPECT_EQ(unstaged.kind, app::DispatchResult::Handled) << unstaged.message;
  EXPECT_EQ(repo.git("diff --cached --name-only"), "");
  EXPECT_EQ(repo.read(latin), "2\n");
  // A refusal that names such a file still answers in JSON, the name as text.
  std::filesystem::remove(repo.root() + "/" + untracked);
  EXPECT_EQ(
      vanto_ui::answer_control_request(
          win, doc, registry, R"({"op":"invoke","resource":"selvane.diff:untracked:6ee9772e747874","action":"stage"})"),
      "{\"error\":\"fatal: pathspec ':(literal)n\uFFFDw.txt' did not match any files\",\"ok\":false}");
}

TEST(Catalogue, InvokingThroughTheHost) {
  vanto_ui::persist::Document doc;
  WindowApp win(std::make_unique<app::SelvaneApp>(sample::sample_snapshot()));
  win.sync_document(doc);
  vanto_ui::app::ActionRegistry registry;
  app::register_action_kind(registry);
  const std::string repo_id = win.resources(doc)[0].id;
  auto diff_layout = [&] { return *win.resources(doc)[0].action("diff-layout"); };
  // The diff-layout title and payload describe the switch the action would make, so both flip once
  // it has run.
  EXPECT_EQ(diff_layout().title, "Diff layout: side-by-side");
  EXPECT_EQ(diff_layout().payload, R"({"SetDiffLayout":{"layout":"split"}})");
  auto r = vanto_ui::action_host::invoke(win, doc, registry, repo_id, "diff-layout", {}, false);
  EXPECT_EQ(r.kind, vanto_ui::action_host::InvokeResult::Ok) << r.text;
  EXPECT_EQ(diff_layout().title, "Diff layout: unified");
  EXPECT_EQ(diff_layout().payload, R"({"SetDiffLayout":{"layout":"unified"}})");

  // Without a "value" argument the commit fails with a readable reason rather than making an empty
  // commit.
  r = vanto_ui::action_host::invoke(win, doc, registry, repo_id, "commit", {}, false);
  EXPECT_EQ(r.kind, vanto_ui::action_host::InvokeResult::Failed);
  EXPECT_EQ(r.text, "commit message cannot be empty");
  r = vanto_ui::action_host::invoke(win, doc, registry, repo_id, "nope", {}, false);
  EXPECT_EQ(r.kind, vanto_ui::action_host::InvokeResult::Unknown);
  // This checkout on a branch id answers Unknown, the same kind an action name missing from the
  // resource gets.
  r = vanto_ui::action_host::invoke(win, doc, registry, "selvane.branch:" + actions::hex("main"), "checkout", {},
                                    false);
  EXPECT_EQ(r.kind, vanto_ui::action_host::InvokeResult::Unknown);
  // Navigation actions change the app's screen directly.
  r = vanto_ui::action_host::invoke(win, doc, registry, repo_id, "show-history", {}, false);
  EXPECT_EQ(r.kind, vanto_ui::action_host::InvokeResult::Ok);
  EXPECT_EQ(win.app().screen, app::Screen::History);
  r = vanto_ui::action_host::invoke(win, doc, registry, repo_id, "commit", {{"value", "From a script"}}, false);
  EXPECT_EQ(r.kind, vanto_ui::action_host::InvokeResult::Ok) << r.text;
  EXPECT_EQ(win.app().snapshot.commits[0].summary, "From a script");
}

// The registry here has no action kind registered; every answer, error or not, is a JSON object.
TEST(ControlRequests, AnswersAndErrors) {
  vanto_ui::persist::Document doc;
  WindowApp win(std::make_unique<app::SelvaneApp>(sample::sample_snapshot()));
  win.sync_document(doc);
  vanto_ui::app::ActionRegistry registry;
  const struct {
    const char* request;
    const char* expected_start;
  } cases[] = {
      {"{not json", R"({"error":"request is not a JSON object","ok":false})"},
      {R"({"op":"dance"})", R"({"error":"unknown op \"dance\"","ok":false})"},
      {R"({"op":"invoke","resource":"selvane.nope","action":"x"})",
       R"({"error":"no resource selvane.nope","ok":false})"},
      {R"({"op":"press","id":"git.nothing"})", R"({"error":"no element git.nothing","ok":false})"},
      {R"({"op":"status","lifecycle":"zz"})", R"({"error":"lifecycle must be 32 hexadecimal digits","ok":false})"},
      {R"({"op":"resources"})", R"({"ok":true,"resources":[)"},
  };
  // Only the prefix is compared, so the resources case checks just its start; on failure the whole
  // answer is printed.
  for (const auto& c : cases)
    EXPECT_TRUE(vanto_ui::answer_control_request(win, doc, registry, c.request).starts_with(c.expected_start))
        << c.request << " -> " << vanto_ui::answer_control_request(win, doc, registry, c.request);
}

TEST(Catalogue, HexOfEveryByte) {
  const struct {
    std::string bytes;
    const char* hex;
  } cases[] = {{"main", "6d61696e"}, {"", ""}, {std::string("\0\x0f\xf0\xff", 4), "000ff0ff"}, {"\xc3\xa9", "c3a9"}};
  for (const auto& c : cases) EXPECT_EQ(actions::hex(c.bytes), c.hex) << c.hex;
}

TEST(Catalogue, DeletingABranchWhoseCommitsWouldBeLostNeedsForce) {
  test::TestRepo repo;
  repo.commit_file("f.txt", "1\n", "first");
  // "merged" points at the first commit, so deleting it loses nothing; "topic" carries two commits
  // found nowhere else.
  repo.git("branch merged");
  repo.git("checkout -q -b topic");
  repo.commit_file("t.txt", "1\n", "only here");
  repo.commit_file("t.txt", "2\n", "and here");
  // Returns to the first branch, so neither branch under test is checked out.
  repo.git("checkout -q -");
  vanto_ui::persist::Document doc;
  WindowApp win(test::app_on(repo.root()));
  win.sync_document(doc);
  vanto_ui::app::ActionRegistry registry;
  app::register_action_kind(registry);
  auto del = [&](const std::string& branch, const vanto_actions::Arguments& args) {
    return vanto_ui::action_host::invoke(win, doc, registry, "selvane.branch:" + actions::hex(branch), "delete", args,
                                         false);
  };
  auto exists = [&](const std::string& branch) {
    return repo.try_git("rev-parse -q --verify refs/heads/" + branch).status == 0;
  };

  // The order matters: "topic" must survive the first three cases before force finally deletes it.
  const struct {
    std::string branch;
    vanto_actions::Arguments args;
    vanto_ui::action_host::InvokeResult::Kind kind;
    std::string text;
    bool kept;
  } cases[] = {
      {"topic",
       {},
       vanto_ui::action_host::InvokeResult::Failed,
       "the branch 'topic' is not fully merged: 2 commits would be lost; delete it with force to lose them",
       true},
      {"topic",
       {{"force", "false"}},
       vanto_ui::action_host::InvokeResult::Failed,
       "the branch 'topic' is not fully merged: 2 commits would be lost; delete it with force to lose them",
       true},
      {"topic",
       {{"force", "maybe"}},
       vanto_ui::action_host::InvokeResult::Failed,
       "force must be true or false, not 'maybe'",
       true},
      {"merged", {}, vanto_ui::action_host::InvokeResult::Ok, "", false},
      {"topic", {{"force", "true"}}, vanto_ui::action_host::InvokeResult::Ok, "", false},
  };
  for (const auto& c : cases) {
    const auto r = del(c.branch, c.args);
    EXPECT_EQ(r.kind, c.kind) << c.branch << " " << r.text;
    // An empty text means the case checks only the kind and the outcome.
    if (!c.text.empty()) {
      EXPECT_EQ(r.text, c.text);
    }
    EXPECT_EQ(exists(c.branch), c.kept) << c.branch;
  }
  // Both test branches are gone, and only main is left.
  EXPECT_EQ(repo.git("branch --format='%(refname:short)'"), "main\n");
}

TEST(Catalogue, StageLinesThroughTheHostAndBadLineLists) {
  test::TestRepo repo;
  repo.commit_file("f.txt", "one\ntwo\nthree\nfour\nfive\nsix\n", "base");
  // One hunk: 1 " one" 2 "-two" 3 "+TWO" 4 " three" 5 " four" 6 "-five" 7 "+FIVE" 8 " six" 9 "+seven"
  repo.write("f.txt", "one\nTWO\nthree\nfour\nFIVE\nsix\nseven\n");
  vanto_ui::persist::Document doc;
  WindowApp win(test::app_on(repo.root()));
  win.sync_document(doc);
  vanto_ui::app::ActionRegistry registry;
  app::register_action_kind(registry);
  auto invoke = [&](const char* area, const char* action, const vanto_actions::Arguments& args) {
    return vanto_ui::action_host::invoke(
        win, doc, registry, std::string("selvane.diff:") + area + ":" + actions::hex("f.txt"), action, args, false);
  };
  using Kind = vanto_ui::action_host::InvokeResult::Kind;
  const struct {
    vanto_actions::Arguments args;
    const char* text;
  } bad[] = {
      {{{"hunk", "0"}, {"lines", "0-"}}, "bad line list '0-': expected a line number or a range such as 5-7, not '0-'"},
      {{{"hunk", "0"}, {"lines", "99"}}, "line 99 is past the end of the hunk (9 lines)"},
      {{{"hunk", "0"}, {"lines", "1"}}, "line 1 of the hunk is not an added or removed line"},
      {{{"hunk", "0"}, {"lines", "2-4"}}, "line 4 of the hunk is not an added or removed line"},
      {{{"hunk", "1"}, {"lines", "2"}}, "hunk 1 not found for f.txt"},
      {{{"hunk", "x"}, {"lines", "2"}}, "hunk must be a number counted from 0, not 'x'"},
  };
  for (const auto& b : bad) {
    const auto r = invoke("unstaged", "stage-lines", b.args);
    EXPECT_EQ(r.kind, Kind::Failed) << b.text;
    EXPECT_EQ(r.text, b.text);
  }
  // None of the refused requests staged anything.
  EXPECT_EQ(repo.git("diff --cached"), "");

  auto r = invoke("unstaged", "stage-lines", {{"hunk", "0"}, {"lines", "6-7,9"}});
  ASSERT_EQ(r.kind, Kind::Ok) << r.text;
  EXPECT_EQ(repo.git("show :f.txt"), "one\ntwo\nthree\nfour\nFIVE\nsix\nseven\n");
  // The staged hunk starts at "two": 4 "-five" 5 "+FIVE" 6 " six" 7 "+seven"; take "seven" back out.
  r = invoke("staged", "unstage-lines", {{"hunk", "0"}, {"lines", "7"}});
  ASSERT_EQ(r.kind, Kind::Ok) << r.text;
  EXPECT_EQ(repo.git("show :f.txt"), "one\ntwo\nthree\nfour\nFIVE\nsix\n");
  // Left unstaged: 2 "-two" 3 "+TWO" and 8 "+seven"; throw the first change away.
  r = invoke("unstaged", "discard-lines", {{"hunk", "0"}, {"lines", "2-3"}});
  ASSERT_EQ(r.kind, Kind::Ok) << r.text;
  EXPECT_EQ(repo.read("f.txt"), "one\ntwo\nthree\nfour\nFIVE\nsix\nseven\n");
}
