#include "repo/git/loose_object_check.h"

#include <unistd.h>
#include <zlib.h>

#include <charconv>
#include <cstdio>
#include <deque>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "repo/git/git_handles.h"
#include "repo/git/raw_object_reader.h"
#include "repo/git/small_file.h"

namespace selvane {
namespace {

std::string loose_file(git_repository* repo, const git_oid& id) {
  const std::string hex = oid_hex(&id);
  // The common directory: linked worktrees share the main one's objects.
  return std::string(git_repository_commondir(repo)) + "objects/" + hex.substr(0, 2) + "/" + hex.substr(2);
}

// The inflated object (header and content) when the stream is whole; nothing
// when it is cut short, malformed or not as long as its header says.
// `keep` false inflates into a scratch buffer and returns an empty text.
std::optional<std::string> inflate_whole(std::FILE* file, bool keep) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  std::string out;
  char in[16384], scratch[16384];
  size_t produced = 0;
  int rc = Z_OK;
  std::string header;  // up to its NUL
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0) {
      z.avail_in = static_cast<uInt>(std::fread(in, 1, sizeof in, file));
      z.next_in = reinterpret_cast<Bytef*>(in);
      if (z.avail_in == 0) break;  // the file ended before the stream did
    }
    z.next_out = reinterpret_cast<Bytef*>(scratch);
    z.avail_out = sizeof scratch;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    const size_t n = sizeof scratch - z.avail_out;
    if (header.size() < 64 && header.find('\0') == std::string::npos)
      header.append(scratch, std::min(n, 64 - header.size()));
    if (keep) out.append(scratch, n);
    produced += n;
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  // "<type> <size>\0": the content after the NUL must be exactly <size> long.
  const size_t nul = header.find('\0'), space = header.find(' ');
  if (nul == std::string::npos || space == std::string::npos || space > nul) return std::nullopt;
  size_t declared = 0;
  const auto [end, ec] = std::from_chars(header.data() + space + 1, header.data() + nul, declared);
  if (ec != std::errc() || end != header.data() + nul || produced != nul + 1 + declared) return std::nullopt;
  if (keep) out.erase(0, nul + 1);
  return out;
}

struct LooseRead {
  bool present = false;
  std::optional<std::string> content;  // absent: present but damaged
};

LooseRead read_loose(git_repository* repo, const git_oid& id, bool keep) {
  // Not through fopen: a pipe in an object's place would hold the read for ever.
  auto fd = open_regular_file(loose_file(repo, id));
  // One that is there but no regular file is damaged: libgit2 would wait on it.
  if (!fd) return fd.error() == SmallFileError::NotRegular ? LooseRead{true, std::nullopt} : LooseRead{};
  std::FILE* file = ::fdopen(*fd, "rb");
  if (file == nullptr) {
    ::close(*fd);
    return {true, std::nullopt};
  }
  LooseRead read{true, inflate_whole(file, keep)};
  std::fclose(file);
  return read;
}

std::string corrupt_text(git_repository* repo, const git_oid& id) {
  return "loose object " + oid_hex(&id) + " (stored in " + loose_file(repo, id) + ") is corrupt";
}

// The ids of the trees a tree holds (submodules and blobs left out).
void subtrees(std::string_view tree, std::deque<git_oid>& to_visit) {
  while (!tree.empty()) {
    const size_t nul = tree.find('\0');
    if (nul == std::string_view::npos || tree.size() < nul + 1 + GIT_OID_RAWSZ) return;
    if (tree.starts_with("40000 ")) {
      git_oid id;
      git_oid_fromraw(&id, reinterpret_cast<const unsigned char*>(tree.data() + nul + 1));
      to_visit.push_back(id);
    }
    tree.remove_prefix(nul + 1 + GIT_OID_RAWSZ);
  }
}

}  // namespace

std::string damaged_loose_object(git_repository* repo, const git_oid& id) {
  const LooseRead read = read_loose(repo, id, false);
  return read.present && !read.content ? corrupt_text(repo, id) : std::string();
}

std::string damaged_head_objects(git_repository* repo) {
  git_oid head;
  if (git_reference_name_to_id(&head, repo, "HEAD") != 0) return {};
  git_odb* odb_raw = nullptr;
  if (git_repository_odb(&odb_raw, repo) != 0) return {};
  std::unique_ptr<git_odb, decltype(&git_odb_free)> odb(odb_raw, git_odb_free);
  const RawObjectReader packed(odb.get());
  // An object's bytes, from its loose file when it has one (checked whole
  // first), else through the object store, where it is packed.
  std::string damaged;
  auto content_of = [&](const git_oid& id) -> std::optional<std::string> {
    LooseRead loose = read_loose(repo, id, true);
    if (loose.present) {
      if (!loose.content) damaged = corrupt_text(repo, id);
      return loose.content;
    }
    auto object = packed.read(id);
    if (!object) return std::nullopt;
    return std::string(object->bytes());
  };

  const auto commit = content_of(head);
  if (!commit) return damaged;
  std::string_view text(*commit);
  if (!text.starts_with("tree ") || text.size() < 5 + GIT_OID_HEXSZ) return {};
  git_oid root;
  if (git_oid_fromstrn(&root, text.data() + 5, GIT_OID_HEXSZ) != 0) return {};
  std::deque<git_oid> to_visit{root};
  std::unordered_set<std::string> seen;
  while (!to_visit.empty()) {
    const git_oid id = to_visit.front();
    to_visit.pop_front();
    if (!seen.insert(std::string(reinterpret_cast<const char*>(id.id), GIT_OID_RAWSZ)).second) continue;
    const auto tree = content_of(id);
    if (!damaged.empty()) return damaged;
    if (tree) subtrees(*tree, to_visit);
  }
  return {};
}

}  // namespace selvane
