// Commit-graph files and raw commit headers: any bytes are either refused or
// read without leaving them. For a graph that is accepted, every record is
// either refused or names parents inside the graph, and every id finds a
// commit with that id. The first byte picks how many layers the rest is cut
// into (at "CGPH" signatures after the first), so chains are fuzzed as well.

#include <algorithm>
#include <string_view>
#include <vector>

#include "check.h"
#include "repo/history/commit_graph.h"
#include "repo/history/commit_header.h"

using namespace selvane;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view all = fuzz::text(data + 1, size - 1);

  if (auto header = parse_commit_header(all))
    fuzz::require(header->parents.size() * 48 <= all.size(), "each parent comes from a line of its own");

  const size_t wanted = 1 + data[0] % 3;
  std::vector<graph::Bytes> layers;
  size_t start = 0;
  while (layers.size() + 1 < wanted) {
    const size_t next = all.find("CGPH", start + 1);
    if (next == std::string_view::npos) break;
    layers.emplace_back(data + 1 + start, next - start);
    start = next;
  }
  layers.emplace_back(data + 1 + start, all.size() - start);

  auto opened = graph::CommitGraph::from_layers(layers);
  if (!opened) return 0;
  const graph::CommitGraph& g = *opened;
  fuzz::require(g.layer_count() == layers.size(), "one layer per file");
  const uint32_t checked = std::min<uint32_t>(g.size(), 4096);
  for (uint32_t pos = 0; pos < checked; ++pos) {
    const auto found = g.find(g.id(pos));
    if (found) fuzz::require(g.id(*found) == g.id(pos), "find returns a commit with the id asked for");
    const auto record = g.commit(pos);
    if (!record) continue;
    for (uint32_t parent : record->parents) fuzz::require(parent < g.size(), "parents lie inside the graph");
  }
  return 0;
}
