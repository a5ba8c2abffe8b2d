// The history window against git's own answer: for every history in the table
// and every way a commit-graph can be present, the walk lists exactly the ids
// of `git log --date-order --format=%H -400 HEAD --branches --remotes`.
#include "repo/history/history_walk.h"

#include <git2.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <tuple>

#include "fixture.h"
#include "repo/git/repository.h"
#include "repo/snapshot.h"

namespace selvane {
namespace {

using test::HistoryStream;
using test::TestRepo;

// Must match the -400 in kGitLog, or the walk and git would list windows of different lengths.
constexpr size_t kWindow = 400;
// HEAD plus every local and remote-tracking branch, in date order, cut to the first 400 ids.
const std::string kGitLog = "log --date-order --format=%H -400 HEAD --branches --remotes";

using test::lines_of;

// A repository that fails to open is recorded as a failure and gives an empty walk, so the id
// comparison fails as well.
HistoryWalk walk(const std::string& root, CommitGraphUse use) {
  auto repo = open_repository(root);
  EXPECT_TRUE(repo.has_value());
  if (!repo) return {};
  return walk_history(repo->get(), kWindow, use);
}

// git_oid_tostr writes 40 hex digits plus a terminating NUL into hex, which is why the buffer is
// GIT_OID_HEXSZ + 1.
std::vector<std::string> hex_ids(const HistoryWalk& w) {
  std::vector<std::string> out;
  char hex[GIT_OID_HEXSZ + 1];
  for (const git_oid& id : w.ids) out.push_back(git_oid_tostr(hex, sizeof hex, &id));
  return out;
}

// Clears both the single-file graph and the split-chain directory. Neither call throws when the
// path is absent.
void remove_graphs(const TestRepo& repo) {
  std::filesystem::remove(repo.root() + "/.git/objects/info/commit-graph");
  std::filesystem::remove_all(repo.root() + "/.git/objects/info/commit-graphs");
}

// ---- histories -------------------------------------------------------------

constexpr long long T0 = 1700000000;

// A root, then four rounds of three topic commits, one main commit and a merge of topic. A last
// topic commit stays unmerged, so topic's tip is reachable only through its own branch.
void merges(TestRepo& repo) {
  HistoryStream h;
  int main = h.commit("refs/heads/main", {}, "root");
  int topic = main;
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 3; ++i) topic = h.commit("refs/heads/topic", {topic}, "topic work");
    main = h.commit("refs/heads/main", {main}, "main work");
    main = h.commit("refs/heads/main", {main, topic}, "merge topic");
  }
  h.commit("refs/heads/topic", {topic}, "unmerged topic work");
  test::fast_import(repo, h.text());
}

// Each round merges each side into the other from the same pair of tips, so every merge base is
// shared crosswise.
void criss_cross(TestRepo& repo) {
  HistoryStream h;
  const int base = h.commit("refs/heads/main", {}, "base");
  int a = h.commit("refs/heads/main", {base}, "a1");
  int b = h.commit("refs/heads/side", {base}, "b1");
  for (int i = 0; i < 3; ++i) {
    const int a2 = h.commit("refs/heads/main", {a, b}, "merge side into main");
    const int b2 = h.commit("refs/heads/side", {b, a}, "merge main into side");
    a = h.commit("refs/heads/main", {a2}, "a");
    b = h.commit("refs/heads/side", {b2}, "b");
  }
  test::fast_import(repo, h.text());
}

void equal_times(TestRepo& repo) {
  // Every commit in the same second: only the order of readiness decides.
  HistoryStream h;
  // Every commit is stamped T0, so the order among them cannot come from time.
  const int root = h.commit_at("refs/heads/main", {}, "root", T0);
  int main = root, x = root, y = root;
  for (int i = 0; i < 6; ++i) {
    main = h.commit_at("refs/heads/main", {main}, "m", T0);
    x = h.commit_at("refs/heads/x", {x}, "x", T0);
    y = h.commit_at("refs/heads/y", {y}, "y", T0);
    // On every odd round, main merges x's tip.
    if (i % 2 == 1) main = h.commit_at("refs/heads/main", {main, x}, "merge x", T0);
  }
  h.point("refs/heads/a-old", root + 1);
  // y's tip is reachable only through a remote-tracking name, since no local branch points at it.
  h.point("refs/remotes/origin/y", y);
  test::fast_import(repo, h.text());
}

void clock_skew(TestRepo& repo) {
  // Children older than their parents, a branch tip older than commits deep in
  // main, and a merge whose second parent is from the future.
  HistoryStream h;
  int main = h.commit_at("refs/heads/main", {}, "root", T0);
  main = h.commit_at("refs/heads/main", {main}, "normal", T0 + 100);
  const int fork = main;
  main = h.commit_at("refs/heads/main", {main}, "skewed back a day", T0 - 86400);
  main = h.commit_at("refs/heads/main", {main}, "back to normal", T0 + 300);
  int old = h.commit_at("refs/heads/old", {fork}, "old clock", T0 - 5000);
  old = h.commit_at("refs/heads/old", {old}, "older clock", T0 - 9000);
  // The commit one step after "future" is far older than it, so a walk that trusts times alone
  // would misplace it.
  int future = h.commit_at("refs/heads/future", {fork}, "future", T0 + 999999);
  future = h.commit_at("refs/heads/future", {future}, "after the future", T0 + 400);
  main = h.commit_at("refs/heads/main", {main, future}, "merge future", T0 + 500);
  // "merge old" is older than its first parent, "merge future" at T0+500.
  main = h.commit_at("refs/heads/main", {main, old}, "merge old", T0 + 200);
  h.commit_at("refs/heads/main", {main}, "tip", T0 + 600);
  test::fast_import(repo, h.text());
}

// Three roots: main's, other's, which main joins later, and orphan's, which is never joined.
void several_roots(TestRepo& repo) {
  HistoryStream h;
  int a = h.commit("refs/heads/main", {}, "root a");
  int b = h.commit("refs/heads/other", {}, "root b");
  for (int i = 0; i < 3; ++i) {
    a = h.commit("refs/heads/main", {a}, "a");
    b = h.commit("refs/heads/other", {b}, "b");
  }
  a = h.commit("refs/heads/main", {a, b}, "join unrelated histories");
  h.commit("refs/heads/orphan", {}, "lonely root");
  h.commit("refs/heads/main", {a}, "after the join");
  test::fast_import(repo, h.text());
}

void tips_inside(TestRepo& repo) {
  // Branches whose tips lie inside main's history, one of them also HEAD
  // (detached), plus octopus merges that need the graph's extra edge list.
  HistoryStream h;
  std::vector<int> line{h.commit("refs/heads/main", {}, "root")};
  // line holds the root and twelve commits on main, indices 0 to 12.
  for (int i = 0; i < 12; ++i) line.push_back(h.commit("refs/heads/main", {line.back()}, "main"));
  const int p1 = h.commit("refs/heads/o1", {line[3]}, "o1");
  const int p2 = h.commit("refs/heads/o2", {line[5]}, "o2");
  const int p3 = h.commit("refs/heads/o3", {line[7]}, "o3");
  const int octopus = h.commit("refs/heads/main", {line.back(), p1, p2, p3}, "octopus");
  // octo2 reuses the first octopus's side parents and adds line[9] and line[2], so both merges
  // need more than two parents.
  const int o2 = h.commit("refs/heads/octo2", {line[9], p1, p2, p3, line[2]}, "second octopus");
  h.commit("refs/heads/main", {octopus, o2}, "merge octopuses");
  h.point("refs/heads/inside-a", line[2]);
  h.point("refs/heads/inside-b", line[8]);
  h.point("refs/heads/zz-root", line[0]);
  test::fast_import(repo, h.text());
  // main~3 follows first parents from "merge octopuses" through the octopus and line[12] to
  // line[11], where HEAD is left detached.
  repo.git("checkout -q --detach main~3");
}

void remotes(TestRepo& repo) {
  HistoryStream h;
  int main = h.commit("refs/heads/main", {}, "root");
  for (int i = 0; i < 4; ++i) main = h.commit("refs/heads/main", {main}, "local");
  int ahead = main;
  for (int i = 0; i < 3; ++i) ahead = h.commit("refs/remotes/origin/main", {ahead}, "fetched");
  int feature = main - 2;
  for (int i = 0; i < 3; ++i) feature = h.commit("refs/remotes/origin/feature", {feature}, "only on the remote");
  h.commit("refs/remotes/upstream/main", {feature, ahead}, "another remote's merge");
  h.point("refs/remotes/origin/stale", main - 3);
  // Names with folders sort between their neighbours and must not be missed.
  h.commit("refs/heads/feature/nested/deep", {main - 3}, "in a folder of branches");
  h.commit("refs/remotes/origin/team/topic", {main - 4}, "in a folder of remote branches");
  h.commit("refs/heads/tmp", {main - 1}, "reachable only through an annotated tag");
  test::fast_import(repo, h.text());
  // origin/HEAD points at origin/main, so git log reaches the same tip by two names.
  repo.git("symbolic-ref refs/remotes/origin/HEAD refs/remotes/origin/main");
  // A remote-tracking branch naming an annotated tag: git walks from the commit it peels to.
  repo.git("tag -a -m note annotated tmp");
  repo.git("update-ref refs/remotes/origin/tagged " + test::trimmed(repo.git("rev-parse annotated")));
  repo.git("tag -d annotated");
  repo.git("branch -q -D tmp");
}

void long_history(TestRepo& repo) {
  // 900 commits over three interleaved lines with merges, repeated times and
  // skew, so the 400-commit cut falls in the middle of the tangle.
  HistoryStream h;
  // A fixed seed gives the same history on every run.
  std::mt19937 rng(7);
  int main = h.commit_at("refs/heads/main", {}, "root", T0);
  int b = main, c = main;
  long long t = T0;
  for (int i = 0; i < 300; ++i) {
    // About one step in four keeps the same second; the rest add a minute.
    t += rng() % 4 == 0 ? 0 : 60;
    const long long skew = rng() % 10 == 0 ? -7200 : 0;
    main = h.commit_at("refs/heads/main", {main}, "m", t + skew);
    b = h.commit_at("refs/heads/b", {b}, "b", t + 1);
    // c takes the same skew as that round's main commit, one second earlier.
    c = h.commit_at("refs/remotes/origin/c", {c}, "c", t - 1 + skew);
    // b is merged into main at i=36, 73, …, 295, and c into b at i=52, 105, …, 264.
    if (i % 37 == 36) main = h.commit_at("refs/heads/main", {main, b}, "merge b", t + 2);
    if (i % 53 == 52) b = h.commit_at("refs/heads/b", {b, c}, "merge c", t + 3);
  }
  test::fast_import(repo, h.text());
}

// Random histories: parents among recent commits, octopus merges now and
// then, times that repeat, jump back and run ahead, random branch and remote
// tips. The table's hand-made cases show the traps; these find the ones
// nobody thought of.
void random_history(TestRepo& repo, unsigned seed, int commits = 250) {
  std::mt19937 rng(seed);
  HistoryStream h;
  std::vector<int> marks;
  std::vector<long long> times;
  long long t = T0;
  for (int i = 0; i < commits; ++i) {
    std::vector<int> parents;
    // The first commit is always a root; after that, about one in 300 starts another root.
    if (!marks.empty() && rng() % 300 != 0) {
      // About one commit in three draws 2 to 4 parents. Parents come from the last 12 marks, and
      // duplicates are dropped, so a draw of 2 can end with 1 parent.
      const int fanin = rng() % 3 == 0 ? 2 + rng() % 3 : 1;
      for (int k = 0; k < fanin; ++k) {
        const int p = marks[marks.size() - 1 - rng() % std::min<size_t>(marks.size(), 12)];
        if (std::find(parents.begin(), parents.end(), p) == parents.end()) parents.push_back(p);
      }
    }
    // One case in five keeps the same second, one steps back up to 4999 seconds, and three step
    // forward up to 199.
    switch (rng() % 5) {
      case 0: break;  // same second as the last commit
      case 1: t -= rng() % 5000; break;
      default: t += rng() % 200; break;
    }
    // Every commit is written to scratch, whose tip is the last one made. The other branches are
    // placed by point below.
    marks.push_back(h.commit_at("refs/heads/scratch", parents, "r", t));
    times.push_back(t);
  }
  for (int b = 0; b < 8; ++b) {
    // Tips are drawn from the last quarter of the commits: for 250 commits, the last 62. b=2 and
    // b=5 become remote-tracking branches.
    const int mark = marks[marks.size() - 1 - rng() % (commits / 4)];
    h.point((b % 3 == 2 ? "refs/remotes/origin/r" : "refs/heads/r") + std::to_string(b), mark);
  }
  h.point("refs/heads/main", marks[marks.size() - 1 - rng() % 10]);
  test::fast_import(repo, h.text());
}

// name labels the test instance and failure messages; build fills an empty TestRepo.
struct History {
  const char* name;
  std::function<void(TestRepo&)> build;
};
// gtest finds this by argument lookup and prints the name instead of raw bytes when a parameter is
// shown.
void PrintTo(const History& h, std::ostream* os) { *os << h.name; }

// Each history is run once against every graph setup in kGraphSetups.
const History kHistories[] = {
    {"merges", merges},
    {"criss_cross", criss_cross},
    {"equal_times", equal_times},
    {"clock_skew", clock_skew},
    {"several_roots", several_roots},
    {"tips_inside_other_branches", tips_inside},
    {"remote_tracking_branches", remotes},
    {"longer_than_the_window", long_history},
    {"random_1", [](TestRepo& r) { random_history(r, 1); }},
    {"random_2", [](TestRepo& r) { random_history(r, 2); }},
    {"random_3", [](TestRepo& r) { random_history(r, 3); }},
    {"random_4", [](TestRepo& r) { random_history(r, 4); }},
    {"random_longer_than_the_window", [](TestRepo& r) { random_history(r, 5, 1000); }},
};

// ---- ways a commit-graph can be there ---------------------------------------

// The commit `back` places down git's own list: a graph written for its
// ancestors leaves everything newer uncovered.
std::string commit_down_the_list(const TestRepo& repo, size_t back) {
  // Clamps to the last id when the list is shorter than back. On an empty list, size()-1 wraps and
  // at() throws.
  const auto ids = lines_of(repo.git(kGitLog));
  return ids.at(std::min(back, ids.size() - 1));
}

// Writes a graph of the ancestors of `tip` only.
void write_graph_of(const TestRepo& repo, const std::string& options, const std::string& tip) {
  const std::string list = repo.root() + "/.git/graph-tips";
  // The temporary stream is closed at the end of this statement, so the tip is on disk before git
  // reads it.
  std::ofstream(list) << tip << "\n";
  repo.git(options + " --no-progress --stdin-commits < " + test::sh_quote(list));
}

// write creates the graph files; outcome is what a walk with CommitGraphUse::Read must report
// afterwards.
struct GraphSetup {
  const char* name;
  std::function<void(const TestRepo&)> write;
  GraphOutcome outcome;
};

const GraphSetup kGraphSetups[] = {
    {"no graph", [](const TestRepo&) {}, GraphOutcome::Absent},
    {"whole graph", [](const TestRepo& r) { r.git("commit-graph write --reachable --no-progress"); },
     GraphOutcome::Used},
    {"levels only (generation v1)",
     [](const TestRepo& r) {
       r.git("-c commitGraph.generationVersion=1 commit-graph write --reachable --no-progress");
     },
     GraphOutcome::Used},
    {"graph older than the newest commits",
     [](const TestRepo& r) { write_graph_of(r, "commit-graph write", commit_down_the_list(r, 15)); },
     GraphOutcome::Used},
    {"split chain of two layers, newest commits uncovered",
     [](const TestRepo& r) {
       // The base layer covers the ancestors of the 40th commit down git's list. The no-merge
       // write adds the ancestors of the 5th as a second layer, leaving the five newest uncovered.
       write_graph_of(r, "commit-graph write --split", commit_down_the_list(r, 40));
       write_graph_of(r, "commit-graph write --split=no-merge", commit_down_the_list(r, 5));
       EXPECT_EQ(lines_of(r.read(".git/objects/info/commit-graphs/commit-graph-chain")).size(), 2u);
     },
     GraphOutcome::Used},
    {"chain mixing levels and corrected dates",
     [](const TestRepo& r) {
       // The base layer stores levels only, while the top layer, which covers everything
       // reachable, uses corrected dates. Reading has to handle both kinds in one chain.
       write_graph_of(r, "-c commitGraph.generationVersion=1 commit-graph write --split", commit_down_the_list(r, 20));
       r.git("commit-graph write --no-progress --split=no-merge --reachable");
     },
     GraphOutcome::Used},
};

class HistoryWalkTest : public ::testing::TestWithParam<History> {};

// Each setup starts from a repository without graphs. git's list is taken after the write, with
// the same files the walk sees.
TEST_P(HistoryWalkTest, ListsWhatGitLogListsWithAndWithoutACommitGraph) {
  TestRepo repo;
  GetParam().build(repo);
  for (const GraphSetup& setup : kGraphSetups) {
    SCOPED_TRACE(setup.name);
    remove_graphs(repo);
    setup.write(repo);
    const auto expected = lines_of(repo.git(kGitLog));
    ASSERT_FALSE(expected.empty());
    const HistoryWalk with = walk(repo.root(), CommitGraphUse::Read);
    EXPECT_EQ(with.graph, setup.outcome);
    EXPECT_EQ(hex_ids(with), expected);
    // Ignoring the graph must always report Absent and still give git's ids, so both paths are
    // checked against one expected list.
    const HistoryWalk without = walk(repo.root(), CommitGraphUse::Ignore);
    EXPECT_EQ(without.graph, GraphOutcome::Absent);
    EXPECT_EQ(hex_ids(without), expected);
  }
}

// History names are already letters, digits and underscores, so they serve as test names
// unchanged.
INSTANTIATE_TEST_SUITE_P(Histories, HistoryWalkTest, ::testing::ValuesIn(kHistories),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selvane

namespace selvane {
namespace {

// ---- graphs that must not be trusted -----------------------------------------

using Bytes = std::string;

// Big-endian read of four bytes: 00 00 01 02 gives 258. The uint8_t casts keep bytes above 0x7f
// from sign-extending.
uint32_t be32_at(const Bytes& b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
         uint8_t(b[at + 3]);
}
// The inverse of be32_at: the high byte goes first.
void put_be32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (24 - 8 * i));
}
// Where a chunk starts, read from the file's own table of contents.
size_t chunk_start(const Bytes& b, const char* id) {
  // Table entries start at byte 8 and are 12 bytes apart: a four-byte id, then the offset, whose
  // 32-bit word at entry+8 is read. A zero id ends the table; then a failure is recorded and that
  // entry's offset is returned.
  for (size_t entry = 8;; entry += 12) {
    if (be32_at(b, entry) == 0) ADD_FAILURE() << "no chunk " << id;
    if (be32_at(b, entry) == 0 || b.compare(entry, 4, id) == 0) return be32_at(b, entry + 8);
  }
}
// The value a record's first-parent word holds when the commit has none.
constexpr uint32_t kNoParent = 0x70000000;
// The first commit record with (or without) a parent.
size_t record_with_parent(const Bytes& b, bool with) {
  // Records lie 36 bytes apart from the CDAT chunk's start, and each one's word at +20 is its
  // first parent.
  const size_t cdat = chunk_start(b, "CDAT");
  for (size_t r = cdat;; r += 36)
    if ((be32_at(b, r + 20) != kNoParent) == with) return r;
}

struct Corruption {
  const char* name;
  std::function<void(Bytes&)> apply;
};

// Each entry edits the bytes of a valid single-file graph written for tips_inside.
const Corruption kCorruptions[] = {
    {"empty file", [](Bytes& b) { b.clear(); }},
    {"truncated to half", [](Bytes& b) { b.resize(b.size() / 2); }},
    {"cut inside the chunk table", [](Bytes& b) { b.resize(30); }},
    {"bad signature", [](Bytes& b) { b[0] = 'X'; }},
    {"unknown version", [](Bytes& b) { b[4] = 2; }},
    {"SHA-256 graph", [](Bytes& b) { b[5] = 2; }},
    {"more chunks than the table holds", [](Bytes& b) { b[6] = char(200); }},
    {"chunk offset past the end", [](Bytes& b) { put_be32(b, 8 + 12 + 8, 0x7fffffff); }},
    {"fan-out out of order", [](Bytes& b) { put_be32(b, chunk_start(b, "OIDF") + 4 * 200, 0xffff); }},
    {"first parent outside the graph", [](Bytes& b) { put_be32(b, record_with_parent(b, true) + 20, kNoParent - 1); }},
    {"extra edge list outside its chunk",
     [](Bytes& b) { put_be32(b, record_with_parent(b, true) + 24, 0x80000000 | 0x00ffffff); }},
    {"a root claims a generation above its children",
     [](Bytes& b) {
       const size_t cdat = chunk_start(b, "CDAT");
       // The root's index is its byte distance into CDAT over 36: a record at cdat+72 is index 2,
       // whose GDA2 word is at byte 8 of that chunk.
       const size_t index = (record_with_parent(b, false) - cdat) / 36;
       put_be32(b, chunk_start(b, "GDA2") + 4 * index, 0x7fffffff);
     }},
};

void PrintTo(const Corruption& c, std::ostream* os) { *os << c.name; }

class CorruptGraphTest : public ::testing::TestWithParam<Corruption> {};

TEST_P(CorruptGraphTest, IsRefusedAndTheWalkStillMatchesGit) {
  TestRepo repo;
  tips_inside(repo);
  // git's list is taken before any graph exists, so it cannot depend on the bytes being corrupted.
  const auto expected = lines_of(repo.git(kGitLog));
  repo.git("commit-graph write --reachable --no-progress");
  const std::string file = ".git/objects/info/commit-graph";
  Bytes bytes = repo.read(file);
  GetParam().apply(bytes);
  // The graph file may be left read-only by git; owner write is added so repo.write can replace
  // it.
  std::filesystem::permissions(repo.root() + "/" + file, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  repo.write(file, bytes);

  const HistoryWalk w = walk(repo.root(), CommitGraphUse::Read);
  // Every corruption must be refused, and the walk must fall back to the objects and still list
  // git's ids.
  EXPECT_EQ(w.graph, GraphOutcome::Refused);
  EXPECT_EQ(hex_ids(w), expected);
}

// gtest names allow only letters, digits and underscores, so "SHA-256 graph" becomes
// "SHA_256_graph".
INSTANTIATE_TEST_SUITE_P(Graphs, CorruptGraphTest, ::testing::ValuesIn(kCorruptions), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// A split chain whose list does not match its files.
TEST(CorruptGraphChain, BrokenChainsAreRefused) {
  TestRepo repo;
  merges(repo);
  const auto expected = lines_of(repo.git(kGitLog));
  const std::string chain = ".git/objects/info/commit-graphs/commit-graph-chain";
  // Each case needs a fresh two-layer chain because the previous case rewrote the chain file. The
  // base layer covers the ancestors of the 7th listed commit.
  auto write_chain = [&] {
    remove_graphs(repo);
    write_graph_of(repo, "commit-graph write --split", expected.at(6));
    repo.git("commit-graph write --no-progress --split=no-merge --reachable");
    return lines_of(repo.read(chain));
  };
  // As git, the chain is as many layers as its size holds lines of one hash:
  // a short line after the first layer makes a chain of that one layer, and
  // an empty file no chain at all.
  const std::tuple<const char*, std::function<std::string(const std::vector<std::string>&)>, GraphOutcome> cases[] = {
      {"layers in the wrong order", [](const auto& l) { return l.at(1) + "\n" + l.at(0) + "\n"; },
       GraphOutcome::Refused},
      {"a layer that does not exist", [](const auto& l) { return l.at(0) + "\n" + std::string(40, 'a') + "\n"; },
       GraphOutcome::Refused},
      {"not a hash", [](const auto& l) { return l.at(0) + "\nnot-a-hash-but-as-long-as-one-of-forty-b\n"; },
       GraphOutcome::Refused},
      {"a short line after the base", [](const auto& l) { return l.at(0) + "\nshort\n"; }, GraphOutcome::Used},
      {"top layer without its base", [](const auto& l) { return l.at(1) + "\n"; }, GraphOutcome::Refused},
      {"empty", [](const auto&) { return std::string(); }, GraphOutcome::Absent},
  };
  for (const auto& [name, rewrite, outcome] : cases) {
    SCOPED_TRACE(name);
    const auto layers = write_chain();
    ASSERT_EQ(layers.size(), 2u);
    std::filesystem::permissions(repo.root() + "/" + chain, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    repo.write(chain, rewrite(layers));
    const HistoryWalk w = walk(repo.root(), CommitGraphUse::Read);
    EXPECT_EQ(w.graph, outcome);
    EXPECT_EQ(hex_ids(w), expected);
  }
}

// ---- reading less than the whole history ----------------------------------------

TEST(HistoryWalkDepth, AGraphStopsTheWalkNearTheWindowWithoutItEverythingIsRead) {
  // 1500 rounds of one main and one side commit, plus a merge every hundredth round: 3016 commits
  // in all with the root.
  TestRepo repo;
  HistoryStream h;
  int main = h.commit("refs/heads/main", {}, "root");
  int side = main;
  for (int i = 0; i < 1500; ++i) {
    main = h.commit("refs/heads/main", {main}, "m");
    side = h.commit("refs/heads/side", {side}, "s");
    if (i % 100 == 99) main = h.commit("refs/heads/main", {main, side}, "merge");
  }
  test::fast_import(repo, h.text());
  const size_t total = lines_of(repo.git("rev-list --all")).size();
  const auto expected = lines_of(repo.git(kGitLog));

  // No graph has been written yet, so even with Read the walk has to read every commit from the
  // objects.
  const HistoryWalk without = walk(repo.root(), CommitGraphUse::Read);
  EXPECT_EQ(hex_ids(without), expected);
  EXPECT_EQ(without.commits_read, total);

  repo.git("commit-graph write --reachable --no-progress");
  const HistoryWalk with = walk(repo.root(), CommitGraphUse::Read);
  EXPECT_EQ(with.graph, GraphOutcome::Used);
  EXPECT_EQ(hex_ids(with), expected);
  // The window plus the commits counted below it, far from the 3,000 in all.
  EXPECT_LT(with.commits_read, 2 * kWindow);

  // New work after the graph was written: read from the objects, and the
  // graph still stops the walk.
  for (int i = 0; i < 12; ++i) repo.commit_file("new.txt", std::to_string(i), "after the graph");
  repo.git("branch -q later HEAD~5");
  repo.git("checkout -q -b newer side");
  for (int i = 0; i < 8; ++i) repo.commit_file("newer.txt", std::to_string(i), "on side, after the graph");
  const HistoryWalk newer = walk(repo.root(), CommitGraphUse::Read);
  EXPECT_EQ(newer.graph, GraphOutcome::Used);
  EXPECT_EQ(hex_ids(newer), lines_of(repo.git(kGitLog)));
  EXPECT_LT(newer.commits_read, 2 * kWindow);
}

// ---- shallow clones ----------------------------------------------------------------

TEST(HistoryWalkShallow, StopsAtTheShallowBoundaryAsGitDoes) {
  TestRepo source;
  long_history(source);
  for (const char* depth : {"1", "3", "50"}) {
    SCOPED_TRACE(std::string("depth ") + depth);
    test::TempDir dir;
    const std::string clone = dir.path() + "/clone";
    source.git(std::string("clone -q --no-single-branch --depth ") + depth + " file://" + source.root() + " " +
               test::sh_quote(clone));
    // git runs in the clone with -C, since TestRepo wraps only the source repository.
    const auto expected = lines_of(test::run_shell("git -C " + test::sh_quote(clone) + " " + kGitLog).out);
    ASSERT_FALSE(expected.empty());
    const HistoryWalk w = walk(clone, CommitGraphUse::Read);
    // A shallow clone reports Shallow rather than using or refusing a graph.
    EXPECT_EQ(w.graph, GraphOutcome::Shallow);
    EXPECT_EQ(hex_ids(w), expected);
    // The snapshot shows every one of them, the boundary commits included.
    const auto snap = load_snapshot(clone, {});
    ASSERT_TRUE(snap.has_value());
    std::vector<std::string> rows;
    for (const auto& c : snap->commits) rows.push_back(c.id);
    EXPECT_EQ(rows, expected);
  }
}

}  // namespace
}  // namespace selvane

namespace selvane {
namespace {

// ---- commit times the way git reads them for ordering ------------------------------

// git orders by the number after the first ">" that follows the start of a
// committer line right after the author line, and by 0 when there is none. Each odd header
// here is a branch tip on a common parent, so only its time decides its place.
TEST(HistoryWalkCommitTimes, OddCommitterLinesOrderAsInGit) {
  // Each odd commit gets base as parent and reuses base's tree, so only its header differs.
  TestRepo repo;
  const std::string base = repo.commit_file("a.txt", "a\n", "base");
  const std::string tree = test::trimmed(repo.git("rev-parse HEAD^{tree}"));
  const std::string author = "author A <a@example.com> 1700000000 +0000\n";
  const std::pair<const char*, std::string> headers[] = {
      {"plain", author + "committer C <c@example.com> 1700000500 +0000\n"},
      {"no time", author + "committer C <c@example.com>\n"},
      // No time on the line: git reads on into the message.
      {"1700000700 is the message", author + "committer C <c@example.com>\n"},
      {"not a number", author + "committer C <c@example.com> soon +0000\n"},
      {"a > inside the address", author + "committer C <c>x@example.com> 1700000300 +0000\n"},
      {"tabs before the time", author + "committer C <c@example.com> \t 1700000200 +0000\n"},
      {"larger than 64 bits", author + "committer C <c@example.com> 99999999999999999999999 +0000\n"},
      {"negative", author + "committer C <c@example.com> -5 +0000\n"},
      {"no author line", "committer C <c@example.com> 1700000400 +0000\n"},
      {"no committer line", author + "x-committer C <c@example.com> 1700000600 +0000\n"},
  };
  std::map<std::string, std::string> names{{base, "base"}};
  int n = 0;
  for (const auto& [name, lines] : headers) {
    const std::string file = repo.root() + "/.git/odd-commit";
    // The commit text is the tree, parent and odd header lines, a blank line, then the case name
    // as message. That is how the message case carries a number after its header.
    std::ofstream(file) << "tree " << tree << "\nparent " << base << "\n" << lines << "\n" << name << "\n";
    // --literally lets git store these headers without checking their form.
    const std::string id =
        test::trimmed(repo.git("hash-object -t commit -w --literally --stdin < " + test::sh_quote(file)));
    // Each commit gets its own branch, oddN, so every one is a tip that git log lists.
    repo.git("update-ref refs/heads/odd" + std::to_string(n++) + " " + id);
    names[id] = name;
  }
  // Maps ids to case names so a failure shows readable orders. An id not in names maps to an empty
  // string.
  auto named = [&](const std::vector<std::string>& ids) {
    std::vector<std::string> out;
    for (const auto& id : ids) out.push_back(names[id]);
    return out;
  };
  const auto expected = named(lines_of(repo.git(kGitLog)));
  // The base plus one tip per header.
  ASSERT_EQ(expected.size(), 1 + std::size(headers));
  // Ignoring the graph makes the walk read every time from the commit objects themselves.
  EXPECT_EQ(named(hex_ids(walk(repo.root(), CommitGraphUse::Ignore))), expected);
}

}  // namespace
}  // namespace selvane
