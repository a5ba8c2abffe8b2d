// The program in a real window under its own X server: every input goes
// through XTest, and after each one the window's pixels must equal a fresh
// render of the state the program is then in. A window that does not repaint,
// or repaints only part of a change, fails here even when the repository
// ends up right.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "fixture.h"
#include "live_window.h"
#include "pixel_ink.h"
#include "wide_history.h"
#include "window_waits.h"

namespace selvane::test {
namespace {

// Five changed files, one of them with two hunks.
void make_changes(TestRepo& repo) {
  std::string lines;
  for (int i = 1; i <= 30; ++i) lines += "line " + std::to_string(i) + "\n";
  for (const char* f : {"a.txt", "b.txt", "c.txt", "d.txt"}) repo.write(f, std::string(f) + "\n");
  repo.write("hunks.txt", lines);
  repo.git("add -A");
  repo.git("commit -q -m base");
  for (const char* f : {"a.txt", "b.txt", "c.txt", "d.txt"}) repo.write(f, std::string(f) + " edited\n");
  std::string edited = lines;
  edited.replace(0, 6, "FIRST\n");
  edited.replace(edited.rfind("line 30"), 7, "LAST 30");
  repo.write("hunks.txt", edited);
}

std::string staged_names(const TestRepo& repo) { return trimmed(repo.git("diff --cached --name-only")); }

vanto_ui::Point centre(LiveWindow& w, const std::string& element) {
  const auto r = w.locate(element);
  if (!r) {
    ADD_FAILURE() << "no element " << element;
    return {0, 0};
  }
  return r->center();
}

void click_on(LiveWindow& w, const std::string& element) {
  const auto c = centre(w, element);
  w.click(c.x, c.y);
}

// The id of the diff line on screen whose accessible name is `name`.
std::string diff_line_saying(LiveWindow& w, const std::string& name) {
  for (int i = 0; i < 200; ++i) {
    std::string id = "git.diff-line:" + std::to_string(i);
    if (w.request(R"({"op":"locate","id":")" + id + "\"}").find("\"name\":\"" + name + "\"") != std::string::npos)
      return id;
  }
  ADD_FAILURE() << "no diff line says " << name;
  return {};
}

// Acts, waits until the window shows the resulting state, and says how many
// pixels changed on screen: a change the user could not see counts as none.
long visible_change(LiveWindow& w, const std::function<void()>& act) {
  EXPECT_EQ(w.settle().differing, 0) << "the window was behind before the input";
  const QImage before = w.grab();
  act();
  EXPECT_EQ(w.settle().differing, 0) << "the window never showed the state after the input";
  return compare_pixels(before, w.grab()).differing;
}

// Opens the file's diff, then presses Discard file twice, apart: the first
// asks, the second (once the question is on screen) discards.
// Returns where the second click goes, without making it.
vanto_ui::Point ask_to_discard(LiveWindow& w, const std::string& file, const std::string& area = "Unstaged") {
  click_on(w, "git.change.open:" + area + ":" + file);
  EXPECT_EQ(w.settle().differing, 0);
  const auto c = centre(w, "git.discard-file");
  w.click(c.x, c.y);
  EXPECT_EQ(w.settle().differing, 0);
  LiveWindow::pause_between_clicks();
  return c;
}

void discard_with_two_clicks(LiveWindow& w, const std::string& file) {
  const auto c = ask_to_discard(w, file);
  w.click(c.x, c.y);
  EXPECT_EQ(w.settle().differing, 0);
}

struct Case {
  const char* name;
  // Acts on the window; the checks after it are the case's own, then the
  // common one: the pixels on screen are the render of the state.
  std::function<void(LiveWindow&, TestRepo&)> act;
  // Builds the repository before the window opens.
  std::function<void(TestRepo&)> prepare = make_changes;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"ScreenKeys",
     [](LiveWindow& w, TestRepo&) {
       for (const char* k : {"2", "3", "1", "d"})
         EXPECT_GT(visible_change(w, [&] { w.key(k); }), 0) << "key " << k << " changed nothing on screen";
       EXPECT_TRUE(w.locate("git.screen.changes") &&
                   w.request(R"({"op":"locate","id":"git.screen.changes"})").find("\"selected\":true") !=
                       std::string::npos);
     }},
    {"SelectAFileRow",
     [](LiveWindow& w, TestRepo&) {
       click_on(w, "git.change.open:Unstaged:c.txt");
       // The click reaches the window through the X server, the question
       // through its socket: the answer may come before the click is seen.
       bool selected = false;
       for (int i = 0; i < 2000 && !selected; ++i) {
         selected = w.request(R"({"op":"locate","id":"git.change.open:Unstaged:c.txt"})").find("\"selected\":true") !=
                    std::string::npos;
         if (!selected) ::usleep(10000);
       }
       EXPECT_TRUE(selected);
     }},
    {"StageWithThePlus",
     [](LiveWindow& w, TestRepo& repo) {
       click_on(w, "git.change.Stage:Unstaged:b.txt");
       EXPECT_EQ(w.settle().differing, 0);
       EXPECT_EQ(staged_names(repo), "b.txt");
       EXPECT_TRUE(w.locate("git.change.Unstage:Staged:b.txt"));
     }},
    {"TypeACommitMessage",
     [](LiveWindow& w, TestRepo&) {
       click_on(w, "git.commit-message");
       EXPECT_GT(visible_change(w, [&] { w.type("fix the redraw"); }), 100) << "the typed text is not on screen";
     }},
    {"AmendShowsTheLastMessageAndGivesTheTypedTextBack",
     [](LiveWindow& w, TestRepo& repo) {
       repo.git("commit -q --allow-empty -m 'the last commit' -m 'with its body'");
       w.key("F5");
       click_on(w, "git.commit-message");
       w.type("typed");
       w.key("Escape");  // the box as it will look after the toggle's press: without the focus
       EXPECT_EQ(w.settle().differing, 0);
       const auto box = *w.locate("git.commit-message");
       const QImage typed = w.grab(box);
       EXPECT_GT(visible_change(w, [&] { click_on(w, "git.changes.amend"); }), 100) << "the message is not on screen";
       EXPECT_NE(w.request(R"({"op":"locate","id":"git.changes.amend"})").find("\"selected\":true"), std::string::npos);
       EXPECT_GT(compare_pixels(typed, w.grab(box)).differing, 100) << "the box still shows the typed text";
       click_on(w, "git.changes.amend");
       EXPECT_EQ(w.settle().differing, 0);
       EXPECT_EQ(compare_pixels(typed, w.grab(box)).differing, 0) << "the typed text did not come back";
     }},
    {"ACommitsFileShowsItsDiffWithoutStageControls",
     [](LiveWindow& w, TestRepo&) {
       w.key("2");
       EXPECT_EQ(w.settle().differing, 0);
       EXPECT_GT(visible_change(w, [&] { click_on(w, "git.commit-file:hunks.txt"); }), 1000)
           << "the diff is not on screen";
       EXPECT_NE(w.request(R"({"op":"locate","id":"git.commit-file:hunks.txt"})").find("\"selected\":true"),
                 std::string::npos);
       EXPECT_TRUE(w.locate("git.commit-diff.close"));
       for (const char* control : {"git.hunk:0:Toggle", "git.hunk:0:Discard", "git.discard-file"})
         EXPECT_FALSE(w.locate(control)) << control;
       // The split layout shows the same diff, still without controls.
       EXPECT_GT(visible_change(w, [&] { w.key("d"); }), 0);
       EXPECT_FALSE(w.locate("git.hunk:0:Toggle"));
       EXPECT_GT(visible_change(w, [&] { click_on(w, "git.commit-diff.close"); }), 1000);
       EXPECT_FALSE(w.locate("git.commit-diff.close"));
     }},
    {"PickLinesWithThePointerThenStageThem",
     [](LiveWindow& w, TestRepo& repo) {
       click_on(w, "git.change.open:Unstaged:hunks.txt");
       EXPECT_EQ(w.settle().differing, 0);
       // The lines of hunks.txt's second hunk, found by what they say.
       const std::string removed = diff_line_saying(w, "Removed line: line 30");
       const std::string added = diff_line_saying(w, "Added line: LAST 30");
       EXPECT_GT(visible_change(w, [&] { click_on(w, removed); }), 0) << "the pick is not on screen";
       LiveWindow::pause_between_clicks();
       w.hold("Shift_L", true);
       click_on(w, added);
       w.hold("Shift_L", false);
       EXPECT_EQ(w.settle().differing, 0);
       for (const std::string& id : {removed, added})
         EXPECT_NE(w.request(R"({"op":"locate","id":")" + id + "\"}").find("\"selected\":true"), std::string::npos)
             << id;
       EXPECT_FALSE(w.locate("git.lines:0:Toggle")) << "the first hunk holds no picked line";
       click_on(w, "git.lines:1:Toggle");
       EXPECT_EQ(w.settle().differing, 0);
       EXPECT_EQ(repo.git("diff --cached"),
                 "diff --git a/hunks.txt b/hunks.txt\n"
                 "index " +
                     trimmed(repo.git("rev-parse --short HEAD:hunks.txt")) + ".." +
                     trimmed(repo.git("rev-parse --short :hunks.txt")) +
                     " 100644\n--- a/hunks.txt\n+++ b/hunks.txt\n"
                     "@@ -27,4 +27,4 @@ line 26\n line 27\n line 28\n line 29\n-line 30\n+LAST 30\n");
       EXPECT_FALSE(w.locate("git.lines:1:Toggle"));  // the diff changed: nothing is picked
     }},
    {"HoverAHunkControl",
     [](LiveWindow& w, TestRepo&) {
       click_on(w, "git.change.open:Unstaged:hunks.txt");
       const auto c = centre(w, "git.hunk:0:Toggle");
       EXPECT_GT(visible_change(w, [&] { w.move(c.x, c.y); }), 0) << "the hover look never showed";
     }},
    {"FlapOpensAndClosesToItsEndThenIdles",
     [](LiveWindow& w, TestRepo&) {
       w.resize(700, 800);  // overlay mode: the flap slides over the diff
       EXPECT_EQ(w.settle().differing, 0);
       for (int round = 0; round < 2; ++round) {
         click_on(w, "git.navigation-toggle");
         EXPECT_EQ(w.settle().differing, 0) << "round " << round;
       }
       // Settled and idle: no frames, no processor time.
       std::this_thread::sleep_for(std::chrono::milliseconds(300));
       const long before = w.cpu_ticks();
       std::this_thread::sleep_for(std::chrono::seconds(2));
       EXPECT_LE(w.cpu_ticks() - before, 2) << "an idle window keeps working";
     }},
    {"ShrinkThenGrow",
     [](LiveWindow& w, TestRepo&) {
       w.resize(900, 560);
       EXPECT_EQ(w.settle().differing, 0);
       w.resize(1280, 800);
       EXPECT_EQ(w.settle().differing, 0);
       click_on(w, "git.change.Stage:Unstaged:a.txt");  // hit areas from the new layout
     }},
    {"DoubleClickOnDiscardOnlyAsks",
     [](LiveWindow& w, TestRepo& repo) {
       click_on(w, "git.change.open:Unstaged:d.txt");
       const auto c = centre(w, "git.discard-file");
       EXPECT_GT(visible_change(w, [&] { w.double_click(c.x, c.y); }), 0) << "the confirmation is not on screen";
       EXPECT_EQ(repo.read("d.txt"), "d.txt edited\n");
     }},
    {"TwoSeparateClicksDiscardExactlyThatFile",
     [](LiveWindow& w, TestRepo& repo) {
       discard_with_two_clicks(w, "c.txt");
       EXPECT_EQ(repo.read("c.txt"), "c.txt\n");
       for (const char* other : {"a.txt", "b.txt", "d.txt"})
         EXPECT_EQ(repo.read(other), std::string(other) + " edited\n");
     }},
    {"DiscardThroughTheConfirmationThenUndoFromTheNotice",
     [](LiveWindow& w, TestRepo& repo) {
       discard_with_two_clicks(w, "c.txt");
       ASSERT_EQ(repo.read("c.txt"), "c.txt\n");
       EXPECT_EQ(w.status_text(), "Discarded c.txt");
       EXPECT_EQ(trimmed(repo.git("log --format=%s refs/selvane/discarded")), "Discard changes to c.txt");
       EXPECT_GT(visible_change(w, [&] { click_on(w, "git.undo-discard"); }), 0) << "the undo is not on screen";
       EXPECT_EQ(repo.read("c.txt"), "c.txt edited\n");
       EXPECT_FALSE(w.locate("git.undo-discard"));
       EXPECT_TRUE(w.locate("git.change.open:Unstaged:c.txt"));
       // The list keeps the entry, marked as undone: no Restore to press twice.
       EXPECT_FALSE(w.locate("git.discarded.restore:" + trimmed(repo.git("rev-parse refs/selvane/discarded"))));
     }},
    {"FastClicksOnDifferentRows",
     [](LiveWindow& w, TestRepo& repo) {
       click_on(w, "git.changes.stage-all:Unstaged");
       EXPECT_EQ(w.settle().differing, 0);
       // The "−" of the first three staged rows, pressed without waiting for a
       // frame in between. Whether or not a frame comes between two presses,
       // each lands on a staged row that was on screen under the pointer (the
       // rows below move up into the place of an unstaged one), so each must
       // unstage exactly one file and none may be refused.
       std::vector<vanto_ui::Point> at;
       for (const char* f : {"a.txt", "b.txt", "c.txt"})
         at.push_back(centre(w, std::string("git.change.Unstage:Staged:") + f));
       for (const auto& p : at) w.click(p.x, p.y);
       EXPECT_EQ(w.settle().differing, 0);
       const std::string staged = staged_names(repo);
       EXPECT_EQ(std::count(staged.begin(), staged.end(), '\n'), 1) << staged;
       EXPECT_EQ(w.status_text().find("nothing was done"), std::string::npos) << w.status_text();
     }},
    // An ignore pattern that libgit2's matcher (and git's) cannot finish
    // against one long untracked name: the first read is given up at its
    // deadline, the notice says where it was stuck, and once the name is gone
    // F5 reads the repository and the window acts on it.
    {"AFirstReadStuckOnAnIgnorePatternIsGivenUp",
     [](LiveWindow& w, TestRepo& repo) {
       std::string status = w.status_text();
       for (int i = 0; i < 1200 && status.find("took too long") == std::string::npos; ++i) {
         std::this_thread::sleep_for(std::chrono::milliseconds(50));
         status = w.status_text();
       }
       EXPECT_NE(status.find("stuck at: comparing the working tree with the index"), std::string::npos) << status;
       EXPECT_EQ(w.settle().differing, 0);
       std::filesystem::remove(repo.root() + "/" + std::string(250, 'a') + "c");
       w.key("F5");
       for (int i = 0; i < 400 && !w.locate("git.change.Stage:Unstaged:b.txt"); ++i)
         std::this_thread::sleep_for(std::chrono::milliseconds(25));
       EXPECT_EQ(w.settle().differing, 0);
       EXPECT_EQ(w.status_text().find("took too long"), std::string::npos) << w.status_text();
       click_on(w, "git.change.Stage:Unstaged:b.txt");
       EXPECT_EQ(w.settle().differing, 0);
       EXPECT_EQ(staged_names(repo), "b.txt");
     },
     [](TestRepo& repo) {
       make_changes(repo);
       repo.write(".gitignore", "*a*a*a*a*a*a*a*a*a*a*a*a*b\n");
       repo.write(std::string(250, 'a') + "c", "long\n");
     }},
    {"ARemoteJobNobodyAsksAboutEnds",
     [](LiveWindow& w, TestRepo& repo) {
       // Started with a lifecycle, as automation does, and never asked about.
       const auto started = w.request(R"({"op":"invoke","resource":"selvane.remote:6f726967696e","action":"fetch"})");
       EXPECT_NE(started.find("\"lifecycle\""), std::string::npos) << started;
       w.settle(4);  // the window has drawn the job
       std::string status = w.status_text();
       for (int i = 0; i < 400 && status == "Working with remote…"; ++i) {
         std::this_thread::sleep_for(std::chrono::milliseconds(25));
         status = w.status_text();
       }
       EXPECT_EQ(status, "5 pending changes");
       click_on(w, "git.change.Stage:Unstaged:b.txt");  // not refused as busy
       EXPECT_EQ(w.settle().differing, 0);
       EXPECT_EQ(staged_names(repo), "b.txt");
     },
     [](TestRepo& repo) {
       make_changes(repo);
       const std::string origin = repo.root() + "/.git/origin.git";
       repo.git("init -q --bare " + sh_quote(origin));
       repo.git("remote add origin " + sh_quote(origin));
     }},
    {"HostileNamesKeepTheirRows",
     [](LiveWindow& w, TestRepo&) {
       const auto plain = w.locate("git.change.open:Untracked:plain.txt");
       ASSERT_TRUE(plain);
       for (const std::string name : {"a\nb.txt", "\x1b[31mred.txt", "invoice\u202Etxt.exe"}) {
         const std::string id = "git.change.open:Untracked:" + name;
         const auto row = w.locate(id);
         ASSERT_TRUE(row) << id;
         EXPECT_EQ(row->height(), plain->height()) << "one row each: " << id;
         const std::string label = w.accessible_name(id);
         for (const std::string raw : {"\n", "\x1b", "\u202E"}) EXPECT_EQ(label.find(raw), std::string::npos) << label;
       }
       click_on(w, "git.change.open:Untracked:a\nb.txt");
       EXPECT_EQ(w.settle().differing, 0);
     },
     [](TestRepo& repo) {
       repo.commit_file("base.txt", "base\n", "base");
       for (const char* name : {"plain.txt", "a\nb.txt", "\x1b[31mred.txt", "invoice\u202Etxt.exe"})
         repo.write(name, "x\n");
     }},
    // A Latin-1 byte and a real U+FFFD draw the same, but are two rows with
    // two ids: the "+" of the first stages that file alone.
    {"NamesThatAreNotUtf8StageOnlyTheRowClicked",
     [](LiveWindow& w, TestRepo& repo) {
       const std::string latin = "caf\xe9.txt", replacement = "caf\xef\xbf\xbd.txt";
       const std::string latin_id = "git.change.Stage:Untracked.hex:636166e92e747874";
       const std::string replacement_id = "git.change.Stage:Untracked:" + replacement;
       const auto first = w.locate(latin_id), second = w.locate(replacement_id);
       ASSERT_TRUE(first && second);
       EXPECT_NE(first->y0, second->y0);
       for (const auto& id : {latin_id, replacement_id}) EXPECT_EQ(w.accessible_name(id), "Stage caf\uFFFD.txt") << id;
       click_on(w, latin_id);
       EXPECT_EQ(w.settle().differing, 0);
       EXPECT_EQ(repo.git("diff --cached --name-only -z"), latin + std::string(1, '\0'));
       EXPECT_EQ(repo.git("ls-files -o -z"), replacement + std::string(1, '\0'));
       EXPECT_TRUE(w.locate("git.change.Unstage:Staged.hex:636166e92e747874"));
       EXPECT_TRUE(w.locate(replacement_id));
     },
     [](TestRepo& repo) {
       repo.commit_file("base.txt", "base\n", "base");
       repo.write("caf\xe9.txt", "latin\n");
       repo.write("caf\xef\xbf\xbd.txt", "replacement\n");
     }},
    {"AnUnbornBranchIsNamedAndTheEmptyHistorySaysWhy",
     [](LiveWindow& w, TestRepo& repo) {
       const std::string name = std::filesystem::path(repo.root()).filename();
       EXPECT_EQ(w.title(), name + " \u2014 main \u2014 Selvane");
       w.key("2");
       EXPECT_EQ(w.settle().differing, 0);
       EXPECT_TRUE(w.locate("git.history.empty")) << "the empty History does not say why";
       w.key("3");
       EXPECT_EQ(w.settle().differing, 0);
       EXPECT_FALSE(w.locate("git.history.empty"));
     },
     [](TestRepo& repo) {
       repo.write("a.txt", "first\n");
       repo.git("add a.txt");
     }},
    {"TitleNamesTheRepositoryAndBranch",
     [](LiveWindow& w, TestRepo& repo) {
       const std::string name = std::filesystem::path(repo.root()).filename();
       EXPECT_EQ(w.title(), name + " \u2014 main \u2014 Selvane");
       click_on(w, "git.changes.stage-all:Unstaged");
       click_on(w, "git.commit-message");
       w.type("x");
       w.hold("Control_L", true);
       w.key("Return");
       w.hold("Control_L", false);
       EXPECT_TRUE(comes_true([&] { return trimmed(repo.git("rev-list --count HEAD")) == "2"; }));
       EXPECT_EQ(w.settle().differing, 0);
       repo.git("checkout -q -b topic");
       w.key("Escape");  // the box keeps the focus after a commit, and keys there are its own
       w.key("F5");
       EXPECT_EQ(w.settle().differing, 0);
       EXPECT_EQ(w.title(), name + " \u2014 topic \u2014 Selvane");
     }},
    {"KeysShowTheirSheetAndActOnTheSelectedFile",
     [](LiveWindow& w, TestRepo& repo) {
       w.key("question");
       EXPECT_EQ(w.settle().differing, 0);
       EXPECT_TRUE(w.locate("git.shortcuts"));
       w.key("Escape");
       EXPECT_EQ(w.settle().differing, 0);
       EXPECT_FALSE(w.locate("git.shortcuts"));
       click_on(w, "git.change.open:Unstaged:c.txt");
       w.key("space");
       EXPECT_EQ(w.settle().differing, 0);
       EXPECT_EQ(staged_names(repo), "c.txt");
     }},
    {"RefreshAfterChangesMadeInATerminal",
     [](LiveWindow& w, TestRepo& repo) {
       // F5 reads the working tree again: a file made outside shows up.
       repo.write("made-outside.txt", "x\n");
       w.key("F5");
       EXPECT_EQ(w.settle().differing, 0);
       EXPECT_TRUE(w.locate("git.change.open:Untracked:made-outside.txt"));
       // Coming back to the window after `git add` in a terminal refreshes it.
       repo.git("add b.txt");
       w.refocus();
       bool shown = false;
       for (int i = 0; i < 100 && !shown; ++i) {
         shown = w.locate("git.change.Unstage:Staged:b.txt").has_value();
         if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(30));
       }
       EXPECT_TRUE(shown) << "the window did not read the index again when it got the focus back";
       EXPECT_EQ(w.settle().differing, 0);
     }},
    {"AStageAfterTheWindowWasAwayShowsWhatChangedMeanwhile",
     [](LiveWindow& w, TestRepo& repo) {
       // A stage reads its own file again, and every file when the window
       // was away since the last read (the user may have edited elsewhere).
       repo.write("made-while-away.txt", "x\n");
       w.refocus();
       EXPECT_EQ(w.settle().differing, 0);
       click_on(w, "git.change.Stage:Unstaged:b.txt");
       EXPECT_EQ(w.settle().differing, 0);
       EXPECT_EQ(staged_names(repo), "b.txt");
       EXPECT_TRUE(w.locate("git.change.Unstage:Staged:b.txt"));
       EXPECT_TRUE(w.locate("git.change.open:Untracked:made-while-away.txt"))
           << "the stage after coming back did not read the file made meanwhile";
     }},
    {"AMergeWaitingForItsCommitOffersItsMessage",
     [](LiveWindow& w, TestRepo& repo) {
       // Nothing typed: the box holds git's merge message, and Commit records
       // the merge with it and ends the merge.
       EXPECT_EQ(w.settle().differing, 0);
       click_on(w, "git.changes.commit");
       EXPECT_EQ(w.settle().differing, 0);
       EXPECT_EQ(repo.git("log -1 --format=%s"), "Merge branch 'topic'\n");
       const std::string parents = repo.git("log -1 --format=%P");
       EXPECT_EQ(std::count(parents.begin(), parents.end(), ' '), 1) << "two parents: " << parents;
       EXPECT_FALSE(repo.exists(".git/MERGE_HEAD"));
     },
     test::make_merge_waiting_for_commit},
    {"FiftyLanesLeaveRoomForSummaries",
     [](LiveWindow& w, TestRepo& repo) {
       w.key("2");
       EXPECT_EQ(w.settle().differing, 0);
       const auto row = w.locate("git.commit:" + trimmed(repo.git("rev-parse lane-49")));
       ASSERT_TRUE(row);
       // The summary line of the newest commit, in the right half of its row.
       const vanto_ui::Rect right_half{row->center().x + 4, row->y0 + 30, row->x1 - 20, row->y0 + 52};
       EXPECT_GT(count_ink(to_pixels(w.grab()), right_half), 40) << "no summary text on screen";
     },
     [](TestRepo& repo) {
       make_wide_history(repo, {50, 3, 0});
     }},
    {"FiftyLanesDrawTheRightmostCommitsDot",
     [](LiveWindow& w, TestRepo& repo) {
       w.key("2");
       EXPECT_EQ(w.settle().differing, 0);
       // The lanes open newest first: lane-0's tip is the fiftieth row, on
       // the graph's fiftieth lane, far past the room the graph has.
       const std::string id = "git.commit:" + trimmed(repo.git("rev-parse lane-0"));
       const auto list = w.locate("git.commit:" + trimmed(repo.git("rev-parse lane-49")));
       ASSERT_TRUE(list);
       for (int i = 0; i < 400 && !(w.locate(id) && w.locate(id)->y1 < 760); ++i) w.wheel(list->center().x, 400, -1);
       const auto row = w.locate(id);
       ASSERT_TRUE(row);
       EXPECT_EQ(w.settle().differing, 0);
       // A disc at the row's middle, in its left half (the graph's part):
       // a run of one colour of 6 px or more (a dot is 10 px across, less its
       // anti-aliased rim), where a lane passing through is 2 px.
       const QImage shown = w.grab();
       const int y = static_cast<int>(row->center().y);
       int widest = 0, run = 0;
       QRgb previous = 0;
       const QRgb page = shown.pixel(static_cast<int>(row->x0) + 2, static_cast<int>(row->y0) + 2);
       for (int x = static_cast<int>(row->x0); x < static_cast<int>(row->center().x); ++x) {
         const QRgb p = shown.pixel(x, y);
         run = p != page && p == previous ? run + 1 : 1;
         if (p != page) widest = std::max(widest, run);
         previous = p;
       }
       EXPECT_GE(widest, 6) << "no dot for the commit on the right-most lane";
     },
     [](TestRepo& repo) {
       make_wide_history(repo, {50, 3, 0});
     }},
    {"HoverARowsDateShowsItsMoment",
     [](LiveWindow& w, TestRepo& repo) {
       w.key("2");
       const std::string id = "git.commit-date:" + trimmed(repo.git("rev-parse HEAD"));
       comes_true([&] { return w.locate(id).has_value(); });
       const auto date = w.locate(id);
       ASSERT_TRUE(date);
       EXPECT_FALSE(w.accessible_name(id).empty());
       const QImage below = w.grab({date->x0, date->y1, date->x1 + 120, date->y1 + 40});
       EXPECT_GT(visible_change(w, [&] { w.move(date->center().x, date->center().y); }), 100) << "no tip on screen";
       EXPECT_GT(compare_pixels(below, w.grab({date->x0, date->y1, date->x1 + 120, date->y1 + 40})).differing, 100)
           << "the tip is not below the date";
       EXPECT_GT(visible_change(w, [&] { w.move(date->x1 + 300, date->center().y + 200); }), 100)
           << "the tip stayed after the pointer left";
     }},
    {"StageHunksFromTheSplitLayoutByClickAndByKey",
     [](LiveWindow& w, TestRepo& repo) {
       w.key("d");
       click_on(w, "git.change.open:Unstaged:hunks.txt");
       EXPECT_EQ(w.settle().differing, 0);
       click_on(w, "git.hunk:1:Toggle");
       EXPECT_EQ(w.settle().differing, 0);
       const std::string head = "diff --git a/hunks.txt b/hunks.txt\nindex ";
       const auto ids = [&] {
         return trimmed(repo.git("rev-parse --short HEAD:hunks.txt")) + ".." +
                trimmed(repo.git("rev-parse --short :hunks.txt")) + " 100644\n--- a/hunks.txt\n+++ b/hunks.txt\n";
       };
       EXPECT_EQ(repo.git("diff --cached"),
                 head + ids() + "@@ -27,4 +27,4 @@ line 26\n line 27\n line 28\n line 29\n-line 30\n+LAST 30\n");
       // The staged side is shown now. Back on the unstaged side, the line
       // cursor's hunk by key: Right puts the cursor in the first hunk.
       click_on(w, "git.change.open:Unstaged:hunks.txt");
       EXPECT_EQ(w.settle().differing, 0);
       w.key("Right");
       EXPECT_EQ(w.settle().differing, 0);
       w.key("s");
       comes_true([&] { return repo.git("diff -- hunks.txt").empty(); });
       EXPECT_EQ(w.settle().differing, 0);
       EXPECT_EQ(repo.git("diff -- hunks.txt"), "");
       EXPECT_EQ(repo.git("diff --cached -- hunks.txt"), repo.git("diff HEAD -- hunks.txt"));
     }},
    {"AFileOfALongUntrackedListShowsItsContentWhenSelected",
     [](LiveWindow& w, TestRepo&) {
       // The list is read by name only; the diff of a file is read when it is selected.
       const std::string id = "git.change.open:Untracked:many/f0003.txt";
       ASSERT_TRUE(w.locate(id));
       click_on(w, id);
       EXPECT_EQ(w.settle().differing, 0);
       // The top of the diff body, right of the list: the file's lines (blank without a diff).
       const vanto_ui::Rect body{420, 100, 900, 220};
       EXPECT_GT(count_ink(to_pixels(w.grab()), body), 200) << "no diff lines on screen";
     },
     [](TestRepo& repo) {
       repo.commit_file("base.txt", "base\n", "base");
       std::filesystem::create_directories(repo.root() + "/many");
       for (int i = 0; i < 2100; ++i) {
         char name[32];
         std::snprintf(name, sizeof name, "many/f%04d.txt", i);
         repo.write(name, "content of " + std::string(name) + "\n");
       }
     }},
    {"IgnoredFilesStayOutAndANestedRepositoryIsNamedByItsFolder",
     [](LiveWindow& w, TestRepo&) {
       EXPECT_EQ(w.settle().differing, 0);
       for (const char* hidden : {"app.log", "build/out.o"})
         EXPECT_FALSE(w.locate(std::string("git.change.open:Untracked:") + hidden)) << hidden;
       for (const char* shown : {"keep.log", "src/deep/new.c"})
         EXPECT_TRUE(w.locate(std::string("git.change.open:Untracked:") + shown)) << shown;
       const auto row = w.locate("git.change.open:Untracked:nested/");
       ASSERT_TRUE(row);
       // The row's name column, where a file's own name starts: the folder's
       // name is drawn there, not left blank with it as the muted location.
       const vanto_ui::Rect name_start{row->x0 + 31, row->y0 + 4, row->x0 + 37, row->y1 - 4};
       EXPECT_GT(count_ink(to_pixels(w.grab()), name_start), 4) << "no name at the start of the row";
     },
     [](TestRepo& repo) {
       repo.commit_file("base.txt", "base\n", "base");
       repo.write(".gitignore", "*.log\nbuild/\n!keep.log\n");
       for (const char* f : {"app.log", "keep.log", "build/out.o", "src/deep/new.c"}) repo.write(f, "x\n");
       repo.git("init -q nested");
     }},
    {"ALargeFileSaysItsSizeAndShowsItsDiffOnRequest",
     [](LiveWindow& w, TestRepo&) {
       EXPECT_EQ(w.settle().differing, 0);
       const vanto_ui::Rect body{420, 100, 900, 220};
       ASSERT_TRUE(w.locate("git.show-large-diff")) << "no Show diff control for a 5 MB file";
       const long before = count_ink(to_pixels(w.grab()), body);
       click_on(w, "git.show-large-diff");
       // The read runs off the window's thread: the window settles once it has landed.
       for (int i = 0; i < 100 && w.locate("git.show-large-diff"); ++i) ::usleep(50000);
       EXPECT_FALSE(w.locate("git.show-large-diff"));
       EXPECT_EQ(w.settle().differing, 0);
       EXPECT_GT(count_ink(to_pixels(w.grab()), body), before + 200) << "no diff lines on screen";
     },
     [](TestRepo& repo) {
       repo.commit_file("base.txt", "base\n", "base");
       std::string text;
       for (int i = 0; i < 100000; ++i) text += "line " + std::to_string(i) + " of a large generated file, 50 bytes\n";
       repo.write("large.txt", text);
     }},
    {"ADamagedDiscardRecordIsListedWithoutARestore",
     [](LiveWindow& w, TestRepo& repo) {
       EXPECT_EQ(w.settle().differing, 0);
       EXPECT_FALSE(w.locate("git.discarded.restore:" + trimmed(repo.git("rev-parse refs/selvane/discarded"))));
       EXPECT_FALSE(repo.exists(".git/hooks/pre-commit"));
     },
     [](TestRepo& repo) {
       make_changes(repo);
       test::plant_damaged_discard_record(repo);
     }},
    {"ALargeDiscardLeavesTheWindowAnsweringAndSaysHowFarItGot",
     [](LiveWindow& w, TestRepo& repo) {
       const auto c = ask_to_discard(w, "big.log", "Untracked");
       w.click(c.x, c.y);
       // Saving 400 MB takes seconds; the window answers and counts meanwhile.
       bool counted = false;
       // Caps far past any machine's time: the loops end on the condition.
       for (int i = 0; i < 6000 && repo.exists("big.log"); ++i) {
         counted |= w.status_text().rfind("Discarding big.log", 0) == 0;
         ::usleep(20000);
       }
       EXPECT_TRUE(counted) << "the status line never said the discard was running";
       for (int i = 0; i < 2400 && w.status_text() != "Discarded big.log"; ++i) ::usleep(50000);
       EXPECT_FALSE(repo.exists("big.log"));
       EXPECT_EQ(w.status_text(), "Discarded big.log");
     },
     [](TestRepo& repo) {
       make_changes(repo);
       std::ofstream out(repo.root() + "/big.log", std::ios::binary);
       const std::string line = "2026-01-01 12:00:00 a line of a long log file that nobody meant to keep\n";
       for (size_t written = 0; written < 400u * 1000 * 1000; written += line.size()) out << line;
     }},
    {"ALongCommitMessageIsCutForDisplayAndCanBeCopied",
     [](LiveWindow& w, TestRepo&) {
       w.key("2");
       EXPECT_EQ(w.settle().differing, 0);
       ASSERT_TRUE(w.locate("git.commit.copy-message")) << "no cut marker for a 1 MB message";
       click_on(w, "git.commit.copy-message");
       EXPECT_EQ(w.settle().differing, 0);
     },
     [](TestRepo& repo) {
       repo.write("a.txt", "a\n");
       repo.git("add a.txt");
       std::string message = "A summary\n\n";
       for (int i = 0; message.size() < 1024 * 1024; ++i) message += "line " + std::to_string(i) + " of a long body\n";
       repo.write(".git/long-message", message);
       repo.git("commit -q -F .git/long-message");
     }},
    {"SaveAStashWithItsMessageAndTheUntrackedFiles",
     [](LiveWindow& w, TestRepo& repo) {
       w.key("3");
       EXPECT_GT(visible_change(w, [&] { click_on(w, "git.stash.open-form"); }), 100) << "the form is not on screen";
       EXPECT_GT(visible_change(w, [&] { w.type("before the redraw"); }), 100) << "the message is not on screen";
       EXPECT_GT(visible_change(w, [&] { click_on(w, "git.stash.include-untracked"); }), 0);
       click_on(w, "git.stash.save");
       for (int i = 0; i < 6000 && repo.try_git("stash list").out.empty(); ++i) ::usleep(10000);
       EXPECT_EQ(repo.git("stash list --format=%s"), "On main: before the redraw\n");
       EXPECT_FALSE(repo.exists("new.txt")) << "the untracked file was not stashed";
       EXPECT_EQ(w.settle().differing, 0);
       EXPECT_FALSE(w.locate("git.stash-message")) << "the form stayed open";
       EXPECT_TRUE(w.locate("git.stash.apply:0"));
     },
     [](TestRepo& repo) {
       make_changes(repo);
       repo.write("new.txt", "untracked\n");
     }},
    {"ARemoteBranchClickMakesTheLocalBranchGitSwitchWould",
     [](LiveWindow& w, TestRepo& repo) {
       w.key("3");
       EXPECT_EQ(w.settle().differing, 0);
       EXPECT_TRUE(w.locate("git.branch.detach:origin/maint"));
       click_on(w, "git.branch.checkout:origin/maint");
       for (int i = 0; i < 6000 && trimmed(repo.try_git("symbolic-ref -q HEAD").out) != "refs/heads/maint"; ++i)
         ::usleep(10000);
       EXPECT_EQ(trimmed(repo.try_git("symbolic-ref -q HEAD").out), "refs/heads/maint");
       EXPECT_EQ(trimmed(repo.git("config branch.maint.merge")), "refs/heads/maint");
       EXPECT_EQ(w.settle().differing, 0);
       EXPECT_TRUE(w.locate("git.branch.checkout:main")) << "the window does not show main as another branch";
     },
     add_origin_with_maint},
    {"EveryTagCanBeScrolledTo",
     [](LiveWindow& w, TestRepo&) {
       w.key("3");
       EXPECT_EQ(w.settle().differing, 0);
       const auto first = centre(w, "git.tag:" + wide_history_tag(0));
       const std::string last = "git.tag:" + wide_history_tag(999);
       for (int batch = 0; batch < 40 && !w.locate(last); ++batch) w.wheel(first.x, first.y, -30);
       EXPECT_TRUE(w.locate(last)) << "the last tag never came into view";
       EXPECT_EQ(w.settle().differing, 0);
     },
     [](TestRepo& repo) {
       make_wide_history(repo, {4, 1, 1000});
     }},
};

class RealWindow : public ::testing::TestWithParam<Case> {};

TEST_P(RealWindow, ShowsTheStateAfterEveryInput) {
  XServer x;
  TestRepo repo;
  GetParam().prepare(repo);
  LiveWindow w(x, SELVANE_BINARY, repo.root());
  if (::testing::Test::HasFailure()) return;
  GetParam().act(w, repo);
  const PixelDiff last = w.settle();
  EXPECT_EQ(last.differing, 0) << "differing pixels in " << last.box.x0 << "," << last.box.y0 << " to " << last.box.x1
                               << "," << last.box.y1;
}

// At twice the pixels: the first size fits the screen, the picture is the
// render at scale 2, and clicks land where the logical layout says.
TEST(RealWindowHiDpi, FitsTheScreenAndClicksLandAtScaleTwo) {
  XServer x(2560, 1440);
  TestRepo repo;
  make_changes(repo);
  LiveWindow w(x, SELVANE_BINARY, repo.root(), {1280, 800, 2});
  if (::testing::Test::HasFailure()) return;
  const auto [width, height] = w.device_size();
  EXPECT_EQ(width, 2560);
  EXPECT_LE(height, 1440);
  EXPECT_EQ(w.render().width(), width);
  click_on(w, "git.change.Stage:Unstaged:b.txt");
  EXPECT_EQ(w.settle().differing, 0);
  EXPECT_EQ(staged_names(repo), "b.txt");
}

// Whether the process has ended: gone, or a zombie its keeper has not reaped.
bool has_ended(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return true;
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// A one-line minified file, 1 MB (read at load) and 30 MB (read on Show
// diff): the window shows the diff and stays the render of its state, and
// SIGTERM then ends it and takes its socket file.
TEST(RealWindowLongLine, AOneLineFileShowsItsDiffAndTheWindowStillEndsOnSigterm) {
  const struct {
    const char* name;
    size_t bytes;
    bool on_request;
  } rows[] = {{"1 MB", 1 << 20, false}, {"30 MB", 30'000'000, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    XServer x;
    TestRepo repo;
    repo.commit_file("app.min.js", "var a=1;\n", "first");
    const std::string unit = "var a=function(b,c){return b.map(function(d){return d*2})};if(a){x=[1,2,3]}";
    std::string line;
    line.reserve(row.bytes + unit.size());
    while (line.size() < row.bytes) line += unit;
    repo.write("app.min.js", line + "\n");
    line = {};
    LiveWindow w(x, SELVANE_BINARY, repo.root());
    if (::testing::Test::HasFailure()) return;
    const vanto_ui::Rect row_right{900, 100, 1260, 300};  // the right end of the diff's first lines
    if (row.on_request) {
      ASSERT_TRUE(w.locate("git.show-large-diff")) << "no Show diff control";
      click_on(w, "git.show-large-diff");
      for (int i = 0; i < 600 && w.locate("git.show-large-diff"); ++i) ::usleep(50000);
      ASSERT_FALSE(w.locate("git.show-large-diff")) << "the diff never came";
    }
    EXPECT_EQ(w.settle(20).differing, 0);
    EXPECT_GT(count_ink(to_pixels(w.grab()), row_right), 200) << "the line does not reach across the diff";

    const std::string socket = w.socket_path();
    ASSERT_TRUE(std::filesystem::exists(socket));
    ASSERT_EQ(::kill(w.pid(), SIGTERM), 0);
    for (int i = 0; i < 400 && !has_ended(w.pid()); ++i) ::usleep(50000);
    EXPECT_TRUE(has_ended(w.pid())) << "SIGTERM did not end the window";
    EXPECT_FALSE(std::filesystem::exists(socket)) << "the socket file stayed";
  }
}

// A pre-commit hook that lints for two hundred lines, then waits on a fifo
// the test holds, and refuses once let go.
struct WaitingHook {
  TestRepo& repo;
  std::string fifo = repo.root() + "/.git/hook.fifo";
  explicit WaitingHook(TestRepo& r) : repo(r) {
    make_changes(repo);
    repo.git("add a.txt");
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    repo.write(".git/hooks/pre-commit",
               "#!/bin/sh\n"
               "echo $$ > .git/hook.pid\n"
               "i=1; while [ $i -le 200 ]; do echo \"src/a.c:$i: trailing space\"; i=$((i+1)); done\n"
               "echo 'lint: 200 problems' >&2\n"
               "read line < .git/hook.fifo\n"
               "exit 1\n");
    std::filesystem::permissions(repo.root() + "/.git/hooks/pre-commit", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
  }
  // Lets a hook waiting on the fifo go on; false when none waits.
  bool release() {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return false;
    const bool wrote = ::write(fd, "\n", 1) == 1;
    ::close(fd);
    return wrote;
  }
  // The hook's process, once it has started.
  int pid() {
    comes_true([&] { return repo.exists(".git/hook.pid"); });
    return repo.exists(".git/hook.pid") ? std::stoi(repo.read(".git/hook.pid")) : 0;
  }
  // A hook the test left waiting ends with it.
  ~WaitingHook() { release(); }
};

// Types a message, presses Commit, and waits until the status line says the
// hook is running.
void commit_until_the_hook_runs(LiveWindow& w) {
  click_on(w, "git.commit-message");
  w.type("fix the redraw");
  EXPECT_EQ(w.settle().differing, 0);
  click_on(w, "git.changes.commit");
  comes_true([&] { return w.status_text() == "Running pre-commit hook…"; });
  EXPECT_EQ(w.status_text(), "Running pre-commit hook…");
}

// The accessible names of the output's lines in view, by line number.
std::map<int, std::string> output_lines_in_view(LiveWindow& w) {
  std::map<int, std::string> lines;
  for (int n = 0; n < 260; ++n)
    if (std::string name = w.accessible_name("git.output.line:" + std::to_string(n)); !name.empty()) lines[n] = name;
  return lines;
}

// A window on a repository whose pre-commit hook waits until released,
// with a commit already started and waiting on it.
struct RealWindowCommitHooks : ::testing::Test {
  XServer x;
  TestRepo repo;
  WaitingHook hook{repo};
  const std::string base = trimmed(repo.git("rev-parse HEAD"));
  std::optional<LiveWindow> w;
  // False when the window never came up (the failure is already recorded).
  bool start() {
    w.emplace(x, SELVANE_BINARY, repo.root());
    if (::testing::Test::HasFailure()) return false;
    commit_until_the_hook_runs(*w);
    return true;
  }
};

// While the hook waits, the window answers and offers Cancel; the hook's
// refusal then shows all it said, scrollable from its first line to its
// last, and nothing was committed.
TEST_F(RealWindowCommitHooks, TheWindowAnswersWhileTheHookRunsThenShowsItsWholeRefusal) {
  if (!start()) return;
  LiveWindow& w = *this->w;
  EXPECT_TRUE(w.locate("git.cancel")) << "no Cancel while the hook runs";
  EXPECT_EQ(w.settle().differing, 0);

  click_on(w, "git.screen.history");
  comes_true([&] { return selected(w, "git.screen.history"); });
  EXPECT_TRUE(selected(w, "git.screen.history")) << "a click on a tab went unanswered while the hook ran";
  EXPECT_EQ(w.settle().differing, 0);
  EXPECT_EQ(w.status_text(), "Running pre-commit hook…");
  click_on(w, "git.screen.changes");
  comes_true([&] { return selected(w, "git.screen.changes"); });

  ASSERT_TRUE(hook.release());
  comes_true([&] { return w.locate("git.output"); });
  ASSERT_TRUE(w.locate("git.output")) << "the refusal never showed; status: " << w.status_text();
  EXPECT_EQ(w.accessible_name("git.output"), "git commit");
  EXPECT_EQ(w.status_text(), "git commit failed: lint: 200 problems");
  EXPECT_EQ(trimmed(repo.git("rev-parse HEAD")), base);
  EXPECT_FALSE(w.locate("git.cancel"));
  EXPECT_EQ(w.settle().differing, 0);

  auto lines = output_lines_in_view(w);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.begin()->first, 0);
  EXPECT_NE(lines.begin()->second.find("src/a.c:1: trailing space"), std::string::npos) << lines.begin()->second;
  EXPECT_LT(lines.size(), 200u) << "the whole output fits: nothing to scroll";

  w.key("End");
  comes_true([&] { return !w.locate("git.output.line:0"); });
  lines = output_lines_in_view(w);
  ASSERT_FALSE(lines.empty());
  EXPECT_GT(lines.begin()->first, 0);
  EXPECT_EQ(lines.rbegin()->second, "lint: 200 problems");
  EXPECT_EQ(w.settle().differing, 0);

  w.wheel(640, 400, 1000);  // back to the top
  comes_true([&] { return w.locate("git.output.line:0"); });
  EXPECT_TRUE(w.locate("git.output.line:0"));
  EXPECT_EQ(w.settle().differing, 0);

  w.key("Escape");
  comes_true([&] { return !w.locate("git.output"); });
  EXPECT_FALSE(w.locate("git.output"));
  EXPECT_EQ(w.settle().differing, 0);
}

// Cancel while the hook waits ends the hook, and nothing is committed.
TEST_F(RealWindowCommitHooks, CancelWhileTheHookWaitsEndsItAndCommitsNothing) {
  if (!start()) return;
  LiveWindow& w = *this->w;
  const int hook_pid = hook.pid();
  ASSERT_GT(hook_pid, 0);
  ASSERT_TRUE(w.locate("git.cancel"));
  click_on(w, "git.cancel");
  comes_true([&] { return w.status_text().find("cancelled") != std::string::npos; });
  EXPECT_NE(w.status_text().find("cancelled"), std::string::npos) << w.status_text();
  comes_true([&] { return has_ended(hook_pid); });
  EXPECT_TRUE(has_ended(hook_pid)) << "the hook outlived the cancel";
  EXPECT_EQ(trimmed(repo.git("rev-parse HEAD")), base);
  EXPECT_EQ(trimmed(repo.git("diff --cached --name-only")), "a.txt") << "the staged change was lost";
  EXPECT_FALSE(w.locate("git.output"));
  EXPECT_FALSE(w.locate("git.cancel"));
  EXPECT_EQ(w.settle().differing, 0);
}

// An index libgit2 cannot read (split): the window says why and what fixes
// it, as the load's error, rather than showing a clean tree; once the user
// runs the named command, coming back to the window lists the changes.
TEST(RealWindowUnreadableIndex, SaysWhyUntilTheIndexIsJoinedAgain) {
  XServer x;
  TestRepo repo;
  make_changes(repo);
  repo.git("update-index --split-index");
  LiveWindow w(x, SELVANE_BINARY, repo.root());
  if (::testing::Test::HasFailure()) return;
  EXPECT_NE(w.status_text().find("index is split (core.splitIndex); Selvane cannot read it"), std::string::npos)
      << w.status_text();
  EXPECT_FALSE(w.locate("git.change.Stage:Unstaged:a.txt"));
  EXPECT_EQ(w.settle().differing, 0);

  repo.git("update-index --no-split-index");
  w.refocus();
  for (int i = 0; i < 200 && !w.locate("git.change.Stage:Unstaged:a.txt"); ++i) ::usleep(50000);
  EXPECT_TRUE(w.locate("git.change.Stage:Unstaged:a.txt")) << "the changes never came";
  EXPECT_EQ(w.status_text().find("Selvane cannot read it"), std::string::npos) << w.status_text();
  EXPECT_EQ(w.settle().differing, 0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, RealWindow, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selvane::test
