#pragma once
// Internal to repo/history: code outside it uses history_walk.h and history_layout.h.
// A reader of git's commit-graph files (gitformat-commit-graph): the single
// file objects/info/commit-graph or a split chain under
// objects/info/commit-graphs/. It answers, for the commits it covers, the
// parents, the commit time and the generation number without touching the
// object database.
//
// The bytes come from outside and are never trusted: every count, offset and
// position is checked before use. A file that fails a check is refused as a
// whole (an error value), and the caller walks the objects instead, as git
// itself does with a graph it cannot read. Nothing here uses libgit2, so the
// reader can be fuzzed on its own.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "repo/op_error.h"

namespace selvane::graph {

using ObjectId = std::array<uint8_t, 20>;
using Bytes = std::span<const uint8_t>;

// Generation of a commit the graph does not cover, or of every commit when
// the graph carries no generation numbers: larger than any real one.
constexpr uint64_t kGenerationInfinity = UINT64_MAX;

struct GraphCommit {
  uint64_t time = 0;  // committer time, 34 bits as git stores it
  // What git compares: the corrected commit date when every layer has one,
  // else the topological level; kGenerationInfinity when the graph was
  // written without generation numbers.
  uint64_t generation = kGenerationInfinity;
  std::vector<uint32_t> parents;  // positions, in parent order
};

// One file of the graph, checked and cut into its chunks.
struct GraphLayer {
  Bytes fanout;         // OIDF: 256 counts
  Bytes oids;           // OIDL: n ids, ascending
  Bytes commit_data;    // CDAT: n records of 36 bytes
  Bytes generations;    // GDA2, may be empty
  Bytes overflow;       // GDO2, may be empty
  Bytes extra_edges;    // EDGE, may be empty
  Bytes bases;          // BASE: ids of the layers below, lowest first
  ObjectId checksum{};  // the trailer, which names the file in a chain
  uint32_t count = 0;   // commits in this layer
  uint32_t first = 0;   // graph position of its first commit (commits in the layers below)
  // No tail padding: libc++ 16's std::expected keeps its flag there and
  // clobbers it when it moves the value in (the fuzz build uses libc++).
  uint32_t unused = 0;
};

// Parses one file; `layers_below` is its index in a chain (0 for a single file).
Result<GraphLayer> parse_layer(Bytes file, uint32_t layers_below);

class CommitGraph {
 public:
  // Layers lowest first, as the chain file lists them; a single file is a
  // chain of one. Checks that each layer names the ones below it. The caller
  // keeps the bytes alive as long as the graph.
  static Result<CommitGraph> from_layers(const std::vector<Bytes>& files);
  // Reads the graph of an object directory ("<git dir>/objects"): the single
  // file when it is usable, else the chain. nullopt when there is neither; an
  // error when there is one but it cannot be used.
  static Result<std::optional<CommitGraph>> open(const std::string& objects_dir);

  uint32_t size() const { return total_; }
  // The position of a commit, when the graph covers it.
  std::optional<uint32_t> find(const ObjectId& id) const;
  // Positions run from 0 to size() - 1.
  ObjectId id(uint32_t pos) const;
  // The record of a commit; an error when it names a parent outside the
  // graph, an edge list that runs off its chunk or an overflow entry that
  // does not exist.
  Result<GraphCommit> commit(uint32_t pos) const;
  bool uses_corrected_dates() const { return corrected_dates_; }
  size_t layer_count() const { return layers_.size(); }

 private:
  struct Mapping;
  const GraphLayer& layer_of(uint32_t pos) const;

  std::vector<GraphLayer> layers_;
  std::vector<std::shared_ptr<Mapping>> mappings_;
  uint32_t total_ = 0;
  bool corrected_dates_ = false;
  bool has_generations_ = true;
  uint16_t unused_ = 0;  // no tail padding, as in GraphLayer
};

}  // namespace selvane::graph
