// The commit-graph reader against git: every commit git wrote into the graph
// reads back with git's parents and commit time, and with the generation
// number git defines (topological level, or corrected commit date).
#include "repo/history/commit_graph.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "fixture.h"

namespace selvane {
namespace {

using graph::CommitGraph;
using graph::ObjectId;
using test::HistoryStream;
using test::TestRepo;

// Parses two hex digits per byte, so "0aff…" gives 0x0a, 0xff. The string needs at least twice
// id.size() digits.
ObjectId id_of(const std::string& hex) {
  ObjectId id{};
  for (size_t i = 0; i < id.size(); ++i) id[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return id;
}

// One commit as git log reports it: committer time in seconds and parent ids in git's order.
struct GitCommit {
  uint64_t time = 0;
  std::vector<std::string> parents;
};

// Every commit as git sees it: id, committer time, parents.
std::map<std::string, GitCommit> git_commits(const TestRepo& repo) {
  std::map<std::string, GitCommit> out;
  // Each line is "<id> <time> <parents…>". The format is shell-quoted so the spaces reach git
  // intact.
  std::istringstream in(repo.git("log --all --format='%H %ct %P'"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string id;
    GitCommit c;
    words >> id >> c.time;
    // A root has no words after the time and keeps an empty parent list.
    for (std::string p; words >> p;) c.parents.push_back(p);
    out[id] = c;
  }
  return out;
}

// git's definitions: a level is one more than the highest parent level (1 for
// a root); a corrected date is the commit time, raised to one past every
// parent's corrected date.
uint64_t expected_generation(const std::map<std::string, GitCommit>& all, const std::string& id, bool corrected,
                             std::map<std::string, uint64_t>& memo) {
  // memo shares results across every commit of one check, so each generation is computed once per
  // commit.
  if (auto it = memo.find(id); it != memo.end()) return it->second;
  const GitCommit& c = all.at(id);
  // A level starts at 1 and a corrected date at the commit's own time; each parent then raises it
  // to one past that parent. Example: a root at time 100 with a child at time 50 gives the child
  // level 2 and corrected date 101.
  uint64_t g = corrected ? c.time : 1;
  for (const auto& p : c.parents) g = std::max(g, expected_generation(all, p, corrected, memo) + 1);
  return memo[id] = g;
}

// Octopus merges (the extra edge list), clock skew (corrected dates above the
// commit time) and plain merges.
void build(TestRepo& repo) {
  HistoryStream h;
  std::vector<int> line{h.commit("refs/heads/main", {}, "root")};
  // Every third commit's time drops: i=3 gives 1700000000-270000, below i=2 at 1700000200. Those
  // children are older than their parents, so their corrected dates rise above their times.
  for (int i = 0; i < 20; ++i)
    line.push_back(
        h.commit_at("refs/heads/main", {line.back()}, "m", 1700000000 + (i % 3 == 0 ? -90000 * i : 100 * i)));
  const int a = h.commit("refs/heads/a", {line[4]}, "a");
  const int b = h.commit("refs/heads/b", {line[6]}, "b");
  const int c = h.commit("refs/heads/c", {line[8]}, "c");
  // Five parents: main's tip, the three branch tips and an early main commit.
  const int octopus = h.commit("refs/heads/main", {line.back(), a, b, c, line[2]}, "octopus");
  // The d branch commit is made inside the argument list, then merged with the octopus as main's
  // tip.
  h.commit("refs/heads/main", {octopus, h.commit("refs/heads/d", {line[10]}, "d")}, "merge");
  test::fast_import(repo, h.text());
}

void expect_graph_matches_git(const TestRepo& repo, bool corrected, size_t layers) {
  // The outer result fails only on error; an engaged result with an empty inner value means there
  // is no graph at all, as the last test checks.
  auto opened = CommitGraph::open(repo.root() + "/.git/objects");
  ASSERT_TRUE(opened.has_value()) << opened.error().full_text();
  ASSERT_TRUE(opened->has_value());
  const CommitGraph& g = **opened;
  EXPECT_EQ(g.layer_count(), layers);
  EXPECT_EQ(g.uses_corrected_dates(), corrected);
  const auto all = git_commits(repo);
  // Both layers together must cover every commit, so the graph's size equals git's count.
  EXPECT_EQ(g.size(), all.size());
  std::map<std::string, uint64_t> memo;
  for (const auto& [hex, commit] : all) {
    SCOPED_TRACE(hex);
    const auto pos = g.find(id_of(hex));
    ASSERT_TRUE(pos.has_value());
    EXPECT_EQ(g.id(*pos), id_of(hex));
    const auto record = g.commit(*pos);
    ASSERT_TRUE(record.has_value()) << record.error().full_text();
    EXPECT_EQ(record->time, commit.time);
    EXPECT_EQ(record->generation, expected_generation(all, hex, corrected, memo));
    std::vector<ObjectId> parents;
    // Parents come back as graph positions and are turned into ids through the same graph before
    // comparing.
    for (uint32_t p : record->parents) parents.push_back(g.id(p));
    std::vector<ObjectId> expected;
    for (const auto& p : commit.parents) expected.push_back(id_of(p));
    EXPECT_EQ(parents, expected);
  }
}

TEST(CommitGraph, ReadsWhatGitWrote) {
  TestRepo repo;
  build(repo);
  // main~1 is the octopus. The first split layer covers its ancestors, and the second write adds
  // the rest as a separate layer.
  const auto tip = test::trimmed(repo.git("rev-parse main~1"));
  struct Case {
    const char* name;
    std::vector<std::string> writes;
    bool corrected;
    size_t layers;
  };
  const std::string list = test::sh_quote(repo.root() + "/.git/tips");
  // The tip list is written before the cases, since the first write of each split case reads it
  // through a shell redirect.
  repo.write(".git/tips", tip + "\n");
  const Case cases[] = {
      {"single file", {"commit-graph write --reachable"}, true, 1},
      {"single file, levels only", {"-c commitGraph.generationVersion=1 commit-graph write --reachable"}, false, 1},
      {"chain of two",
       {"commit-graph write --split --stdin-commits < " + list, "commit-graph write --split=no-merge --reachable"},
       true,
       2},
      {"chain with a layer of levels only",
       {"-c commitGraph.generationVersion=1 commit-graph write --split --stdin-commits < " + list,
        "commit-graph write --split=no-merge --reachable"},
       false,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from no graph at all, so files left by the previous case cannot add layers.
    std::filesystem::remove(repo.root() + "/.git/objects/info/commit-graph");
    std::filesystem::remove_all(repo.root() + "/.git/objects/info/commit-graphs");
    for (const auto& w : c.writes) repo.git(w + " --no-progress");
    expect_graph_matches_git(repo, c.corrected, c.layers);
  }
}

TEST(CommitGraph, CommitsMadeAfterTheGraphAreNotCovered) {
  TestRepo repo;
  build(repo);
  repo.git("commit-graph write --reachable --no-progress");
  // The new commit goes on top of the built history after the graph was written, so only its
  // parent is in the graph.
  const std::string newer = repo.commit_file("new.txt", "new\n", "after the graph");
  auto opened = CommitGraph::open(repo.root() + "/.git/objects");
  ASSERT_TRUE(opened.has_value() && opened->has_value());
  EXPECT_FALSE((*opened)->find(id_of(newer)).has_value());
  EXPECT_TRUE((*opened)->find(id_of(test::trimmed(repo.git("rev-parse HEAD~1")))).has_value());
}

// With no graph file or chain, open must succeed and report that nothing is there.
TEST(CommitGraph, NoGraphIsNotAnError) {
  TestRepo repo;
  build(repo);
  auto opened = CommitGraph::open(repo.root() + "/.git/objects");
  ASSERT_TRUE(opened.has_value());
  EXPECT_FALSE(opened->has_value());
}

}  // namespace
}  // namespace selvane
