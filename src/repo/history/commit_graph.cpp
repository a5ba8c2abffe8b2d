/*
 * Parses git commit-graph files into checked chunk views and answers position lookups over them.
 * parse_layer checks one file's header, chunk table and chunk sizes. CommitGraph::from_layers
 * stacks the layers lowest first, checks each layer's base list against the trailers below it, and
 * gives each layer its first global position. find, id and commit then read only through those
 * views. open maps the files with mmap and keeps the Mapping objects inside the graph, so the
 * spans stay valid for as long as the graph lives.
 */
#include "repo/history/commit_graph.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

#include "repo/git/small_file.h"

namespace selvane::graph {
namespace {

constexpr size_t kHashLen = 20;
constexpr size_t kHexSize = 2 * kHashLen;
// A split graph deeper than this is refused (git merges layers long before).
constexpr size_t kMaxLayers = 256;
// The 4-byte signature, then one byte each for the version, hash version, chunk count and base
// graph count.
constexpr size_t kHeaderLen = 8;
// A chunk table entry is a 4-byte id and an 8-byte file offset; a chunk ends where the next
// entry's offset begins.
constexpr size_t kChunkEntryLen = 12;
// A CDAT record: the tree id, two parent words, a word holding the level above two time bits, and
// the low 32 time bits.
constexpr size_t kRecordLen = kHashLen + 16;
// kParentNone marks an absent parent; kHighBit flags an edge-list index in the second parent word,
// the last entry of that list, and a GDO2 index in GDA2.
constexpr uint32_t kParentNone = 0x70000000;
constexpr uint32_t kHighBit = 0x80000000;
// Positions at or above the "no parent" marker cannot be told apart from it.
constexpr uint64_t kMaxCommits = kParentNone;

// Packs a four-letter name big-endian, so "OIDF" equals the id word that be32 reads from the chunk
// table.
constexpr uint32_t chunk_id(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
         uint32_t(uint8_t(name[3]));
}

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint64_t be64(const uint8_t* p) { return uint64_t(be32(p)) << 32 | be32(p + 4); }

std::unexpected<OpError> bad(const std::string& why) { return fail("commit-graph: " + why); }

// Accepts exactly 40 lowercase hex digits; uppercase and any other character return false.
bool parse_hex_id(std::string_view hex, ObjectId& out) {
  if (hex.size() != 2 * kHashLen) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < kHashLen; ++i) {
    const int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = uint8_t(hi << 4 | lo);
  }
  return true;
}

}  // namespace

Result<GraphLayer> parse_layer(Bytes file, uint32_t layers_below) {
  // The smallest acceptable file is the header, a lone terminator entry and the trailer: 8 + 12 +
  // 20 = 40 bytes.
  if (file.size() < kHeaderLen + kChunkEntryLen + kHashLen) return bad("file too small");
  const uint8_t* p = file.data();
  if (std::memcmp(p, "CGPH", 4) != 0) return bad("bad signature");
  if (p[4] != 1) return bad("unknown version");
  if (p[5] != 1) return bad("not a SHA-1 graph");
  const size_t chunks = p[6];
  // The layer at index i of a chain must name exactly the i layers below it; a single file names
  // none.
  if (p[7] != layers_below) return bad("wrong number of base graphs");
  const size_t body_end = file.size() - kHashLen;
  // The table holds `chunks` entries plus the terminator, so 5 chunks end it at 8 + 6 * 12 = 80.
  const size_t table_end = kHeaderLen + (chunks + 1) * kChunkEntryLen;
  if (table_end > body_end) return bad("chunk table runs past the end");

  std::map<uint32_t, Bytes> found;
  for (size_t i = 0; i < chunks; ++i) {
    const uint8_t* entry = p + kHeaderLen + i * kChunkEntryLen;
    const uint32_t id = be32(entry);
    // A chunk's end is the offset in the following entry, so the last chunk ends at the
    // terminator's offset.
    const uint64_t start = be64(entry + 4), end = be64(entry + 4 + kChunkEntryLen);
    if (id == 0) return bad("early chunk terminator");
    // Chunks must lie between the table and the trailer, and offsets may not decrease; a
    // zero-length chunk passes.
    if (start < table_end || start > end || end > body_end) return bad("improper chunk offset");
    if (!found.emplace(id, file.subspan(start, end - start)).second) return bad("duplicate chunk");
  }
  if (be32(p + kHeaderLen + chunks * kChunkEntryLen) != 0) return bad("missing chunk terminator");

  GraphLayer layer;
  // A missing chunk yields an empty span, which the size checks below refuse for the required
  // chunks.
  auto chunk = [&](const char(&name)[5]) {
    auto it = found.find(chunk_id(name));
    return it == found.end() ? Bytes{} : it->second;
  };
  layer.fanout = chunk("OIDF");
  if (layer.fanout.size() != 256 * 4) return bad("bad fan-out chunk");
  uint32_t previous = 0;
  // The fan-out is cumulative, so the last entry is the commit count, and every bound find takes
  // from it is at most that count.
  for (size_t i = 0; i < 256; ++i) {
    const uint32_t n = be32(layer.fanout.data() + 4 * i);
    if (n < previous) return bad("fan-out out of order");
    previous = n;
  }
  layer.count = previous;
  // Keeping each layer, and in from_layers the total, below kParentNone keeps every position
  // distinct from the no-parent marker.
  if (layer.count >= kMaxCommits) return bad("too many commits");
  layer.oids = chunk("OIDL");
  // The products are taken in 64 bits so that count * 36 cannot wrap.
  if (layer.oids.size() != uint64_t(layer.count) * kHashLen) return bad("bad OID lookup chunk");
  layer.commit_data = chunk("CDAT");
  if (layer.commit_data.size() != uint64_t(layer.count) * kRecordLen) return bad("bad commit data chunk");
  layer.generations = chunk("GDA2");
  if (!layer.generations.empty() && layer.generations.size() != uint64_t(layer.count) * 4)
    return bad("bad generation data chunk");
  layer.overflow = chunk("GDO2");
  if (layer.overflow.size() % 8 != 0) return bad("bad generation overflow chunk");
  layer.extra_edges = chunk("EDGE");
  if (layer.extra_edges.size() % 4 != 0) return bad("bad extra edge chunk");
  layer.bases = chunk("BASE");
  // A single file (layers_below 0) must have no BASE chunk, or an empty one.
  if (layer.bases.size() != size_t(layers_below) * kHashLen) return bad("bad base graphs chunk");
  // The trailer is copied, not recomputed; from_layers and open compare it with the bases and the
  // chain names.
  std::copy_n(p + body_end, kHashLen, layer.checksum.begin());
  return layer;
}

Result<CommitGraph> CommitGraph::from_layers(const std::vector<Bytes>& files) {
  if (files.empty()) return bad("no layers");
  // The layer count travels in one header byte.
  if (files.size() > kMaxLayers) return bad("chain too long");
  CommitGraph graph;
  uint64_t total = 0;
  bool all_corrected = true;
  for (size_t i = 0; i < files.size(); ++i) {
    auto layer = parse_layer(files[i], static_cast<uint32_t>(i));
    if (!layer) return std::unexpected(std::move(layer.error()));
    // Layer i lists the trailers of layers 0 to i-1 in order, and each must equal the checksum of
    // the layer already parsed at that index.
    for (size_t below = 0; below < i; ++below)
      if (!std::equal(graph.layers_[below].checksum.begin(), graph.layers_[below].checksum.end(),
                      layer->bases.begin() + below * kHashLen))
        return bad("chain does not match its base graphs");
    // Positions are global: layers of 10 and 4 commits cover positions 0-9 and 10-13.
    layer->first = static_cast<uint32_t>(total);
    total += layer->count;
    if (total >= kMaxCommits) return bad("too many commits");
    all_corrected = all_corrected && !layer->generations.empty();
    // A graph from before generation numbers stores 0 for every commit; git
    // then walks as if there were no graph, and so do we.
    if (layer->count > 0 && be32(layer->commit_data.data() + kHashLen + 8) >> 2 == 0) graph.has_generations_ = false;
    graph.layers_.push_back(*layer);
  }
  graph.total_ = static_cast<uint32_t>(total);
  // git compares corrected dates only when every layer has them; one layer
  // written by an older git turns the whole chain back to levels.
  graph.corrected_dates_ = all_corrected;
  return graph;
}

// Searches the newest layer first. The fan-out narrows the binary search to ids sharing the first
// byte: byte 0x3a searches [fanout[0x39], fanout[0x3a]), and byte 0 starts at 0.
std::optional<uint32_t> CommitGraph::find(const ObjectId& id) const {
  for (auto layer = layers_.rbegin(); layer != layers_.rend(); ++layer) {
    const uint8_t first_byte = id[0];
    uint32_t lo = first_byte == 0 ? 0 : be32(layer->fanout.data() + 4 * (first_byte - 1));
    uint32_t hi = be32(layer->fanout.data() + 4 * first_byte);
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      const int order = std::memcmp(layer->oids.data() + size_t(mid) * kHashLen, id.data(), kHashLen);
      if (order == 0) return layer->first + mid;
      if (order < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
  }
  return std::nullopt;
}

// Layers are in position order, so the first one whose range ends above pos holds it. The last
// layer is returned for an out-of-range pos, which callers rule out beforehand.
const GraphLayer& CommitGraph::layer_of(uint32_t pos) const {
  for (const auto& layer : layers_)
    if (pos < layer.first + layer.count) return layer;
  return layers_.back();
}

ObjectId CommitGraph::id(uint32_t pos) const {
  ObjectId out{};
  if (pos >= total_) return out;
  const GraphLayer& layer = layer_of(pos);
  std::copy_n(layer.oids.data() + size_t(pos - layer.first) * kHashLen, kHashLen, out.begin());
  return out;
}

Result<GraphCommit> CommitGraph::commit(uint32_t pos) const {
  if (pos >= total_) return bad("position out of range");
  const GraphLayer& layer = layer_of(pos);
  const uint32_t index = pos - layer.first;
  const uint8_t* record = layer.commit_data.data() + size_t(index) * kRecordLen;
  GraphCommit out;
  const uint32_t level_and_high_time = be32(record + kHashLen + 8);
  // The low two bits are time bits 32 and 33: a word of 7 gives level 1 and adds 3 << 32 to the
  // low word.
  out.time = uint64_t(level_and_high_time & 3) << 32 | be32(record + kHashLen + 12);

  if (!has_generations_) {
    out.generation = kGenerationInfinity;
  } else if (corrected_dates_) {
    // GDA2 holds an offset from the commit time. With the high bit set, the rest indexes an 8-byte
    // GDO2 entry, so 0x80000002 reads bytes 16-23.
    const uint32_t offset = be32(layer.generations.data() + size_t(index) * 4);
    uint64_t wide = offset;
    if (offset & kHighBit) {
      const size_t at = size_t(offset & ~kHighBit) * 8;
      if (at + 8 > layer.overflow.size()) return bad("generation overflow entry out of range");
      wide = be64(layer.overflow.data() + at);
    }
    // A sum that wraps, or that equals kGenerationInfinity, would read as an uncovered commit, so
    // the record is refused.
    if (__builtin_add_overflow(out.time, wide, &out.generation) || out.generation == kGenerationInfinity)
      return bad("generation out of range");
  } else {
    out.generation = level_and_high_time >> 2;
  }

  // A parent lies in this layer or one below it.
  const uint64_t limit = uint64_t(layer.first) + layer.count;
  // Only positions below this layer's end pass; a parent in a higher layer, or a value with the
  // high bit set, fails.
  auto add_parent = [&](uint32_t parent) -> bool {
    if (parent >= limit) return false;
    out.parents.push_back(parent);
    return true;
  };
  const uint32_t first_parent = be32(record + kHashLen);
  if (first_parent == kParentNone) return out;
  if (!add_parent(first_parent)) return bad("parent position out of range");
  const uint32_t second = be32(record + kHashLen + 4);
  if (second == kParentNone) return out;
  // Without the high bit, the second word is the second and last parent.
  if (!(second & kHighBit)) {
    if (!add_parent(second)) return bad("parent position out of range");
    return out;
  }
  // An octopus merge: its further parents run in the edge list up to the
  // entry with the high bit set.
  const size_t edges = layer.extra_edges.size() / 4;
  // The walk starts at the second parent's entry. For second = 0x80000005, with entries 5 = 16 and
  // 6 = 0x80000020, the parents are the first parent, 16 and 32.
  for (size_t at = second & ~kHighBit;; ++at) {
    // A list without a final high-bit entry reaches the end of the chunk and is refused.
    if (at >= edges) return bad("extra edge list runs past its chunk");
    const uint32_t value = be32(layer.extra_edges.data() + at * 4);
    if (!add_parent(value & ~kHighBit)) return bad("parent position out of range");
    if (value & kHighBit) break;
  }
  return out;
}

// Owns one read-only private mapping. Copying is deleted so that munmap runs once, and graphs
// share the mapping through shared_ptr.
struct CommitGraph::Mapping {
  const uint8_t* data = nullptr;
  size_t size = 0;
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  Mapping() = default;
  ~Mapping() {
    if (data != nullptr) ::munmap(const_cast<uint8_t*>(data), size);
  }
  // git replaces these files by renaming a new one over them, so a mapping
  // stays valid while another process rewrites the graph.
  static Result<std::shared_ptr<Mapping>> open(const std::string& path) {
    auto opened = open_regular_file(path);
    if (!opened) return bad("not a readable file: " + path);
    const int fd = *opened;
    struct stat st {};
    auto map = std::make_shared<Mapping>();
    // mmap cannot map zero bytes, so an empty file is refused here with the same message as an
    // unreadable one.
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
      ::close(fd);
      return bad("not a readable file: " + path);
    }
    void* addr = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (addr == MAP_FAILED) return bad("cannot map " + path);
    map->data = static_cast<const uint8_t*>(addr);
    map->size = size_t(st.st_size);
    return map;
  }
};

Result<std::optional<CommitGraph>> CommitGraph::open(const std::string& objects_dir) {
  // As git: the single file wins; when it is missing or unusable, the chain.
  const std::string single_path = objects_dir + "/info/commit-graph";
  std::optional<OpError> single_error;
  // A usable single file returns at once, and its mapping is stored with the graph whose spans
  // point into it.
  if (auto single = Mapping::open(single_path)) {
    auto graph = from_layers({Bytes((*single)->data, (*single)->size)});
    if (graph) {
      graph->mappings_.push_back(*single);
      return std::move(*graph);
    }
    single_error = std::move(graph.error());
  } else if (::access(single_path.c_str(), F_OK) == 0) {
    single_error = std::move(single.error());
  }
  const std::string dir = objects_dir + "/info/commit-graphs/";
  // As git sizes the chain: by the file's size, one hash and its line feed
  // per layer; anything but a regular file longer than one hash is no chain.
  // Read no further than a chain of the most layers we take could be.
  constexpr size_t kLine = kHexSize + 1;
  // The cap is 257 lines of 41 bytes, 10537 bytes. A larger file comes back as TooLarge and is
  // refused below.
  auto chain = read_small_file(dir + "commit-graph-chain", kMaxLayers * kLine + kLine);
  if (!chain || chain->size() <= kHexSize) {
    // A missing, unreadable or too-short chain falls back to the single file's error, or to no
    // graph.
    if (chain || chain.error() != SmallFileError::TooLarge) {
      if (single_error) return std::unexpected(std::move(*single_error));
      return std::nullopt;
    }
    return bad("chain too long");
  }
  // Whole lines only: 123 bytes give 3 layers, while 81 bytes (two hashes, one line feed) give 1.
  const size_t count = chain->size() / kLine;
  std::vector<std::shared_ptr<Mapping>> maps;
  std::vector<ObjectId> names;
  std::string_view rest = *chain;
  while (!rest.empty() && names.size() < count) {
    const size_t lf = rest.find('\n');
    const std::string line(rest.substr(0, lf));
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    ObjectId name{};
    if (!parse_hex_id(line, name)) return bad("bad line in the chain file");
    // The cap lets a 257th line through the read, so its name is refused here.
    if (names.size() >= kMaxLayers) return bad("chain too long");
    auto map = Mapping::open(dir + "graph-" + line + ".graph");
    if (!map) return std::unexpected(std::move(map.error()));
    maps.push_back(*map);
    names.push_back(name);
  }
  std::vector<Bytes> files;
  for (const auto& map : maps) files.emplace_back(map->data, map->size);
  auto graph = from_layers(files);
  if (!graph) return std::unexpected(std::move(graph.error()));
  for (size_t i = 0; i < names.size(); ++i)
    if (graph->layers_[i].checksum != names[i]) return bad("chain names a file that does not match");
  // The mappings move into the graph only after every check; on an earlier return the vector
  // releases them.
  graph->mappings_ = std::move(maps);
  return std::move(*graph);
}

}  // namespace selvane::graph
