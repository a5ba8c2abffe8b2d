#include "repo/history/history_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <expected>
#include <functional>
#include <optional>
#include <queue>
#include <string>
#include <unordered_set>
#include <utility>

#include "repo/history/commit_graph.h"
#include "repo/history/commit_header.h"
#include "repo/git/git_handles.h"
#include "repo/git/raw_object_reader.h"
#include "repo/git/small_file.h"

namespace selvane {
namespace {

using graph::kGenerationInfinity;
constexpr uint32_t kNotInGraph = UINT32_MAX;

struct OidHash {
  size_t operator()(const git_oid& id) const {
    size_t h;
    std::memcpy(&h, id.id, sizeof h);
    return h;
  }
};
struct OidEq {
  bool operator()(const git_oid& a, const git_oid& b) const { return git_oid_equal(&a, &b); }
};
using OidSet = std::unordered_set<git_oid, OidHash, OidEq>;

git_oid to_oid(const std::array<uint8_t, 20>& raw) {
  git_oid id;
  std::memcpy(id.id, raw.data(), raw.size());
  return id;
}

graph::ObjectId to_graph_id(const git_oid& id) {
  graph::ObjectId raw;
  std::memcpy(raw.data(), id.id, raw.size());
  return raw;
}

using OdbPtr = GitPtr<git_odb, git_odb_free>;

// A parent as a commit record names it: by id, and by graph position when the
// record came from the graph.
struct ParentRef {
  git_oid id;
  uint32_t graph_pos;
};

struct Node {
  git_oid id;
  uint64_t date = 0;
  uint64_t generation = kGenerationInfinity;
  uint32_t parents_begin = 0;
  uint32_t parents_count = 0;
  int indegree = 0;
  bool in_indegree_queue = false;
};

// Nodes by commit id: open addressing over slots that hold a piece of the id
// and the node's index, so that a lookup in a history of a million commits
// touches one slot instead of a chain of heap nodes.
class NodeIndex {
 public:
  explicit NodeIndex(const std::vector<Node>& nodes) : nodes_(nodes), slots_(1 << 12) {}

  std::optional<uint32_t> find(const git_oid& id) const {
    const uint32_t key = key_of(id);
    for (size_t at = key & mask();; at = (at + 1) & mask()) {
      const Slot& slot = slots_[at];
      if (slot.node == kEmpty) return std::nullopt;
      if (slot.key == key && git_oid_equal(&nodes_[slot.node].id, &id)) return slot.node;
    }
  }

  void insert(const git_oid& id, uint32_t node) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    place(key_of(id), node);
    ++used_;
  }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  struct Slot {
    uint32_t key = 0;
    uint32_t node = kEmpty;
  };
  // Ids are uniformly random already.
  static uint32_t key_of(const git_oid& id) {
    uint32_t key;
    std::memcpy(&key, id.id, sizeof key);
    return key;
  }
  size_t mask() const { return slots_.size() - 1; }
  void place(uint32_t key, uint32_t node) {
    size_t at = key & mask();
    while (slots_[at].node != kEmpty) at = (at + 1) & mask();
    slots_[at] = {key, node};
  }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old)
      if (slot.node != kEmpty) place(slot.key, slot.node);
  }

  const std::vector<Node>& nodes_;
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

class Walker {
 public:
  Walker(git_odb* odb, const graph::CommitGraph* graph, const OidSet& shallow)
      : objects_(odb), graph_(graph), shallow_(shallow) {}

  // nullopt when the graph's records contradict each other (a parent newer
  // than its child by generation, a position out of range): git would walk a
  // wrong history with such a graph; the caller starts over without it.
  // `peel` turns a tip that is not a commit into the commit it names, if any.
  std::optional<std::vector<git_oid>> run(const std::vector<git_oid>& tips, size_t limit,
                                          const std::function<std::optional<git_oid>(const git_oid&)>& peel);
  size_t commits_read() const { return nodes_.size(); }

 private:
  // The node of a commit, read on first sight; nullopt when it cannot be read.
  std::optional<uint32_t> node(const git_oid& id, uint32_t graph_pos = kNotInGraph);
  std::optional<uint32_t> read_from_graph(const git_oid& id, uint32_t pos);
  std::optional<uint32_t> read_from_objects(const git_oid& id);
  uint32_t add(const git_oid& id, uint64_t date, uint64_t generation);
  // The node of parent `i` of `child`, checked against the child's generation.
  std::optional<uint32_t> parent(uint32_t child, uint32_t i);

  void compute_indegrees_to(uint64_t cutoff);
  void indegree_step();

  // git's priority queues break ties by insertion order; so do these.
  struct Entry {
    uint32_t node;
    uint64_t order;
  };
  struct ByGenerationThenDate {
    const Walker* w;
    bool operator()(const Entry& a, const Entry& b) const {  // true: a comes after b
      const Node &x = w->nodes_[a.node], &y = w->nodes_[b.node];
      if (x.generation != y.generation) return x.generation < y.generation;
      if (x.date != y.date) return x.date < y.date;
      return a.order > b.order;
    }
  };
  struct ByDate {
    const Walker* w;
    bool operator()(const Entry& a, const Entry& b) const {
      const Node &x = w->nodes_[a.node], &y = w->nodes_[b.node];
      if (x.date != y.date) return x.date < y.date;
      return a.order > b.order;
    }
  };

  RawObjectReader objects_;
  const graph::CommitGraph* graph_;
  const OidSet& shallow_;
  std::vector<Node> nodes_;
  std::vector<ParentRef> parents_;
  NodeIndex by_id_{nodes_};
  OidSet unreadable_;
  bool contradiction_ = false;
  uint64_t order_ = 0;
  std::priority_queue<Entry, std::vector<Entry>, ByGenerationThenDate> indegree_queue_{ByGenerationThenDate{this}};
  std::priority_queue<Entry, std::vector<Entry>, ByDate> topo_queue_{ByDate{this}};
};

uint32_t Walker::add(const git_oid& id, uint64_t date, uint64_t generation) {
  const auto index = static_cast<uint32_t>(nodes_.size());
  Node& n = nodes_.emplace_back();
  n.id = id;
  n.date = date;
  n.generation = generation;
  n.parents_begin = static_cast<uint32_t>(parents_.size());
  by_id_.insert(id, index);
  return index;
}

std::optional<uint32_t> Walker::node(const git_oid& id, uint32_t graph_pos) {
  if (auto found = by_id_.find(id)) return found;
  if (unreadable_.contains(id)) return std::nullopt;
  if (graph_ != nullptr && graph_pos == kNotInGraph) graph_pos = graph_->find(to_graph_id(id)).value_or(kNotInGraph);
  auto made = graph_pos != kNotInGraph ? read_from_graph(id, graph_pos) : read_from_objects(id);
  if (!made) unreadable_.insert(id);
  return made;
}

std::optional<uint32_t> Walker::read_from_graph(const git_oid& id, uint32_t pos) {
  auto record = graph_->commit(pos);
  if (!record) {
    contradiction_ = true;
    return std::nullopt;
  }
  const uint32_t index = add(id, record->time, record->generation);
  for (uint32_t parent : record->parents) parents_.push_back({to_oid(graph_->id(parent)), parent});
  nodes_[index].parents_count = static_cast<uint32_t>(record->parents.size());
  return index;
}

std::optional<uint32_t> Walker::read_from_objects(const git_oid& id) {
  auto object = objects_.read(id);
  if (!object || object->type() != GIT_OBJECT_COMMIT) return std::nullopt;
  auto header = parse_commit_header(object->bytes());
  if (!header) return std::nullopt;
  const uint32_t index = add(id, header->time, kGenerationInfinity);
  // The boundary of a shallow clone: git grafts these commits to have no parents.
  if (shallow_.contains(id)) return index;
  for (const auto& parent : header->parents) parents_.push_back({to_oid(parent), kNotInGraph});
  nodes_[index].parents_count = static_cast<uint32_t>(header->parents.size());
  return index;
}

std::optional<uint32_t> Walker::parent(uint32_t child, uint32_t i) {
  const ParentRef ref = parents_[nodes_[child].parents_begin + i];
  auto found = node(ref.id, ref.graph_pos);
  // Generations never grow from child to parent; a graph saying otherwise
  // would let the walk emit a commit before one of its children.
  if (found && nodes_[*found].generation > nodes_[child].generation) {
    contradiction_ = true;
    return std::nullopt;
  }
  return found;
}

void Walker::indegree_step() {
  const uint32_t c = indegree_queue_.top().node;
  indegree_queue_.pop();
  for (uint32_t i = 0; i < nodes_[c].parents_count; ++i) {
    auto p = parent(c, i);
    if (!p) continue;
    Node& pn = nodes_[*p];
    pn.indegree = pn.indegree != 0 ? pn.indegree + 1 : 2;
    if (!pn.in_indegree_queue) {
      pn.in_indegree_queue = true;
      indegree_queue_.push({*p, order_++});
    }
  }
}

void Walker::compute_indegrees_to(uint64_t cutoff) {
  while (!contradiction_ && !indegree_queue_.empty() && nodes_[indegree_queue_.top().node].generation >= cutoff)
    indegree_step();
}

std::optional<std::vector<git_oid>> Walker::run(const std::vector<git_oid>& tips, size_t limit,
                                                const std::function<std::optional<git_oid>(const git_oid&)>& peel) {
  std::vector<uint32_t> starts;
  for (const git_oid& tip : tips) {
    auto n = node(tip);
    if (!n && !contradiction_)
      if (auto commit = peel(tip)) n = node(*commit);
    // A start counts once (HEAD is usually a branch as well); its indegree
    // of 1 is git's mark for "a start".
    if (n && nodes_[*n].indegree == 0) {
      nodes_[*n].indegree = 1;
      starts.push_back(*n);
    }
  }
  // git sorts its start list by commit time, keeping the command-line order of equal ones.
  std::stable_sort(starts.begin(), starts.end(),
                   [&](uint32_t a, uint32_t b) { return nodes_[a].date > nodes_[b].date; });

  uint64_t min_generation = kGenerationInfinity;
  for (uint32_t s : starts) {
    nodes_[s].in_indegree_queue = true;
    indegree_queue_.push({s, order_++});
    min_generation = std::min(min_generation, nodes_[s].generation);
  }
  compute_indegrees_to(min_generation);
  if (contradiction_) return std::nullopt;
  for (uint32_t s : starts)
    if (nodes_[s].indegree == 1) topo_queue_.push({s, order_++});

  std::vector<git_oid> out;
  while (out.size() < limit && !topo_queue_.empty()) {
    const uint32_t c = topo_queue_.top().node;
    topo_queue_.pop();
    nodes_[c].indegree = 0;
    out.push_back(nodes_[c].id);
    for (uint32_t i = 0; i < nodes_[c].parents_count; ++i) {
      auto p = parent(c, i);
      if (!p) continue;
      if (nodes_[*p].generation < min_generation) {
        min_generation = nodes_[*p].generation;
        compute_indegrees_to(min_generation);
      }
      if (--nodes_[*p].indegree == 1) topo_queue_.push({*p, order_++});
    }
    if (contradiction_) return std::nullopt;
  }
  return out;
}

// The targets of the references matching `glob`, in git's order (byte order
// of the full names). A glob reads only its own folder of loose references,
// not the thousands of tags a repository may have.
std::vector<git_oid> targets_of(git_repository* repo, const char* glob) {
  std::vector<std::pair<std::string, git_oid>> found;
  git_reference_iterator* raw = nullptr;
  if (git_reference_iterator_glob_new(&raw, repo, glob) != 0) return {};
  RefIterPtr iter(raw);
  git_reference* ref = nullptr;
  while (true) {
    const int rc = git_reference_next(&ref, iter.get());
    if (rc == GIT_ITEROVER) break;
    if (rc != 0) continue;
    RefPtr owned(ref);
    git_reference* resolved_raw = nullptr;
    if (git_reference_resolve(&resolved_raw, owned.get()) != 0) continue;
    RefPtr resolved(resolved_raw);
    if (const git_oid* target = git_reference_target(resolved.get()))
      found.emplace_back(git_reference_name(owned.get()), *target);
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<git_oid> out;
  for (const auto& [name, id] : found) out.push_back(id);
  return out;
}

// HEAD, then the local branches, then the remote-tracking ones.
std::vector<git_oid> tips_of(git_repository* repo) {
  std::vector<git_oid> tips;
  git_oid head;
  if (git_reference_name_to_id(&head, repo, "HEAD") == 0) tips.push_back(head);
  for (const char* glob : {"refs/heads/*", "refs/remotes/*"})
    for (const git_oid& id : targets_of(repo, glob)) tips.push_back(id);
  return tips;
}

// A branch may name an annotated tag; git walks from the commit it peels to.
std::optional<git_oid> peeled(git_repository* repo, const git_oid& id) {
  git_object* raw = nullptr;
  if (git_object_lookup(&raw, repo, &id, GIT_OBJECT_TAG) != 0) return std::nullopt;
  ObjectPtr tag(raw);
  git_object* commit_raw = nullptr;
  if (git_object_peel(&commit_raw, tag.get(), GIT_OBJECT_COMMIT) != 0) return std::nullopt;
  ObjectPtr commit(commit_raw);
  return *git_object_id(commit.get());
}

std::string common_dir(git_repository* repo) {
  std::string dir = git_repository_commondir(repo);
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// The boundary commits of a shallow repository, or why the file cannot be
// taken. git refuses to walk at all past a line that is not an id ("bad
// shallow line"), and so does this; a shallow file that is not a regular
// file is refused too (git would read /dev/zero to its first line, or wait
// on a pipe for ever). A folder in its place git reads as no line at all.
std::expected<OidSet, std::string> read_shallow(const std::string& common) {
  OidSet shallow;
  // 64 MiB is over a million boundary commits.
  auto text = read_small_file(common + "shallow", size_t{64} << 20);
  if (!text) {
    switch (text.error()) {
      case SmallFileError::Missing: return shallow;
      case SmallFileError::NotRegular:
        if (struct stat st{}; ::stat((common + "shallow").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return shallow;
        return std::unexpected("the shallow file is not a regular file");
      case SmallFileError::TooLarge: return std::unexpected("the shallow file is too large");
      case SmallFileError::Unreadable: break;
    }
    return std::unexpected("the shallow file cannot be read");
  }
  std::string_view rest = *text;
  git_oid id;
  while (!rest.empty()) {
    const size_t lf = rest.find('\n');
    const std::string line(rest.substr(0, lf));
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    if (line.size() < GIT_OID_HEXSZ || git_oid_fromstrn(&id, line.c_str(), GIT_OID_HEXSZ) != 0)
      return std::unexpected("bad shallow line: " + line.substr(0, 80));
    shallow.insert(id);
  }
  return shallow;
}

}  // namespace

std::string history_problem(git_repository* repo) {
  auto read = read_shallow(common_dir(repo));
  return read ? std::string() : std::move(read.error());
}

HistoryWalk walk_history(git_repository* repo, size_t limit, CommitGraphUse use) {
  HistoryWalk result;
  git_odb* odb_raw = nullptr;
  if (git_repository_odb(&odb_raw, repo) != 0) return result;
  OdbPtr odb(odb_raw);

  const std::string common = common_dir(repo);
  auto read = read_shallow(common);
  if (!read) {
    result.problem = std::move(read.error());
    return result;
  }
  const OidSet shallow = std::move(*read);
  const std::vector<git_oid> tips = tips_of(repo);
  const auto peel = [repo](const git_oid& id) { return peeled(repo, id); };

  std::optional<graph::CommitGraph> commit_graph;
  if (!shallow.empty()) {
    result.graph = GraphOutcome::Shallow;
  } else if (use == CommitGraphUse::Read) {
    auto opened = graph::CommitGraph::open(common + "objects");
    if (!opened)
      result.graph = GraphOutcome::Refused;
    else if (*opened)
      commit_graph = std::move(**opened);
  }
  if (commit_graph) {
    Walker walker(odb.get(), &*commit_graph, shallow);
    if (auto ids = walker.run(tips, limit, peel)) {
      result.ids = std::move(*ids);
      result.graph = GraphOutcome::Used;
      result.commits_read = walker.commits_read();
      return result;
    }
    result.graph = GraphOutcome::Refused;
  }
  Walker walker(odb.get(), nullptr, shallow);
  result.ids = walker.run(tips, limit, peel).value_or(std::vector<git_oid>{});
  result.commits_read = walker.commits_read();
  return result;
}

}  // namespace selvane
