// Random small working-tree states (creates, edits, renames, deletes, mode and
// type changes, stages, commits), each built with the git CLI from a seed.
// Selvane's change lists, counts and diffs must be git's on every one; and a
// stage, unstage or discard of a random listed entry must leave the state the
// same git command leaves in a twin. SELVANE_RANDOM_STATES raises the number
// of states for a longer soak; SELVANE_RANDOM_SEED replays one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>

#include "agreement.h"
#include "fixture.h"
#include "snapshot_print.h"
#include "repo/ops/local_ops.h"
#include "repo/snapshot.h"
#include "toolkit/format.h"

using namespace selvane;
using test::sh_quote;
using test::TestRepo;

namespace {

constexpr int kFiles = 6;  // f0..f3 at the top, d/f4 and d/f5 below

// f3 ends in a Latin-1 byte and d/f5 in a real U+FFFD: names that are bytes,
// not text, and look alike once shown.
std::string file_name(int i) {
  const std::string name = i < 4 ? "f" + std::to_string(i) : "d/f" + std::to_string(i);
  if (i == 3) return name + "\xe9";
  if (i == 5) return name + "\xef\xbf\xbd";
  return name;
}

// Ten lines that belong to file `owner`; variant 1 changes one of them (still
// a rename candidate), variant 2 is unrelated text (never one).
std::string content(int owner, int variant) {
  std::string s;
  for (int line = 1; line <= 10; ++line) {
    if (variant == 1 && line == 5)
      s += "changed line\n";
    else if (variant == 2)
      s += "other text " + std::to_string(owner * 100 + line) + "\n";
    else
      s += "file " + std::to_string(owner) + " line " + std::to_string(line) + "\n";
  }
  return s;
}

// One shell step of a random state; a step git refuses (moving a file that
// is not there) just changes nothing.
std::string random_step(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::string f = sh_quote(file_name(pick(kFiles)));
  const std::string g = sh_quote(file_name(pick(kFiles)));
  switch (pick(11)) {
    case 0:
    case 1: return "mkdir -p d && printf %s " + sh_quote(content(pick(kFiles), pick(3))) + " > " + f;
    case 2: return "rm -f " + f;
    case 3: return "mkdir -p d && mv " + f + " " + g;
    case 4: return "chmod +x " + f;
    case 5: return "git add -A -- " + f;
    case 6: return "git rm -q --cached -- " + f;
    case 7: return "mkdir -p d && git mv " + f + " " + g;
    case 8: return "rm -f " + f + " && ln -s target " + f;
    // d/ becomes a link to a folder holding files of the same names.
    case 9: return "mkdir -p o && printf 'other\\n' > o/f4 && rm -rf d && ln -s o d";
    default: return "git commit -qm step";
  }
}

// Seeds first_seed() .. last_seed(): 1..12, or 1..SELVANE_RANDOM_STATES, or
// only SELVANE_RANDOM_SEED to read one state again.
int first_seed() {
  const char* one = std::getenv("SELVANE_RANDOM_SEED");
  return one ? std::max(1, std::atoi(one)) : 1;
}
int last_seed() {
  if (std::getenv("SELVANE_RANDOM_SEED")) return first_seed();
  const char* n = std::getenv("SELVANE_RANDOM_STATES");
  return n ? std::max(1, std::atoi(n)) : 12;
}

// Builds the state of `seed` in `repo`; returns the steps, for the failure message.
std::string build_state(const TestRepo& repo, int seed) {
  std::string script = "mkdir -p d";
  for (int i = 0; i < kFiles; i += 2) script += " && printf %s " + sh_quote(content(i, 0)) + " > " + file_name(i);
  script += " && git add -A && git commit -qm base";
  // A branch to check out: one file edited, one deleted, one added.
  script += " && git checkout -q -b side && printf %s " + sh_quote(content(0, 1)) + " > f0 && rm f2 && printf %s " +
            sh_quote(content(1, 0)) + " > f1 && git add -A && git commit -qm side && git checkout -q main";
  std::mt19937 rng(static_cast<unsigned>(seed));
  const int steps = 3 + static_cast<int>(rng() % 6);
  std::string trail;
  for (int s = 0; s < steps; ++s) {
    const std::string step = random_step(rng);
    script += "; (" + step + ") >/dev/null 2>&1";
    trail += step.substr(0, step.find(" > ")) + "\n";
  }
  test::run_shell("cd " + sh_quote(repo.root()) + " && " + script);
  return trail;
}

TEST(RandomStates, ListsAgreeWithGitStatus) {
  for (int seed = first_seed(); seed <= last_seed(); ++seed) {
    TestRepo repo;
    SCOPED_TRACE("seed " + std::to_string(seed) + ", steps:\n" + build_state(repo, seed));
    test::expect_lists_agree(repo.root());
    if (::testing::Test::HasFailure()) return;  // the first disagreeing state is the one to read
  }
}

std::string literal(const std::string& path) { return sh_quote(":(literal)" + path); }

// One request a user could make on the state: check out the other branch,
// stage or unstage everything, or stage, unstage or discard a listed entry;
// Selvane's call and git's command.
struct Request {
  std::function<Status(const std::string&)> selvane;
  std::string git;
};

Request pick_request(const RepoSnapshot& snap, std::mt19937& rng) {
  std::vector<const FileChange*> entries;
  for (const auto* list : {&snap.staged, &snap.unstaged, &snap.untracked})
    for (const auto& c : *list) entries.push_back(&c);
  switch (entries.empty() ? 0 : rng() % 6) {
    case 0: return {[](const std::string& root) { return checkout_ref(root, "side"); }, "git checkout -q side"};
    case 1: return {[](const std::string& root) { return stage_all(root); }, "git add -A"};
    case 2: return {[](const std::string& root) { return unstage_all(root); }, "git reset -q"};
    default: break;
  }
  const FileChange c = *entries[rng() % entries.size()];
  if (c.area == ChangeArea::Staged)
    return {[p = c.path](const std::string& root) { return unstage_path(root, p); },
            "git restore --staged -- " + literal(c.path) + (c.old_path ? " " + literal(*c.old_path) : "")};
  if (rng() % 2 == 0)
    return {[p = c.path](const std::string& root) { return discard_path(root, p); },
            c.area == ChangeArea::Untracked ? "rm -f -- " + sh_quote(c.path) : "git restore -- " + literal(c.path)};
  return {[p = c.path](const std::string& root) { return stage_path(root, p); }, "git add -A -- " + literal(c.path)};
}

TEST(RandomStates, OperationsAgreeWithGit) {
  const test::FixedCommitDates dates;
  for (int seed = first_seed(); seed <= last_seed(); ++seed) {
    TestRepo mine;
    TestRepo theirs;
    const std::string trail = build_state(mine, seed);
    build_state(theirs, seed);
    auto snap = load_snapshot(mine.root(), vanto_ui::format::relative);
    ASSERT_TRUE(snap);
    std::mt19937 rng(static_cast<unsigned>(seed) * 7919u);
    const Request request = pick_request(*snap, rng);
    const Status result = request.selvane(mine.root());
    const bool git_ok =
        test::run_shell("cd " + sh_quote(theirs.root()) + " && " + request.git + " 2>/dev/null").status == 0;
    SCOPED_TRACE("seed " + std::to_string(seed) + ", steps:\n" + trail + "then: " + request.git);
    EXPECT_EQ(result.has_value(), git_ok) << (result ? "" : result.error().full_text());
    EXPECT_EQ(test::checkout_state(mine.root()), test::checkout_state(theirs.root()));
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
