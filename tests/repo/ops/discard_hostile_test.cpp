// Discard records are repository data: a copied folder or an unpacked archive
// brings its own refs/selvane/discarded, made by anyone. Records built by hand
// here, entry by entry, try every way a tree can name a place outside the
// working tree or inside .git; none may be listed as restorable, and an undo
// must write nothing anywhere.
#include <git2.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <arpa/inet.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <ranges>

#include "fixture.h"
#include "repo/ops/discard_record.h"
#include "repo/git/git_handles.h"
#include "repo/git/path_check.h"

using namespace selvane;
using test::TempDir;
using test::TestRepo;
using test::trimmed;
namespace fs = std::filesystem;

namespace {

// Writes raw objects into a repository's store, with no check of names or
// modes: what a hostile tool would do.
class RawWriter {
 public:
  explicit RawWriter(const std::string& root) {
    git_libgit2_init();
    git_repository* repo = nullptr;
    EXPECT_EQ(git_repository_open(&repo, root.c_str()), 0);
    repo_.reset(repo);
    git_odb* odb = nullptr;
    EXPECT_EQ(git_repository_odb(&odb, repo), 0);
    odb_.reset(odb);
  }
  // Objects written from here on go into one pack at flush(): a hundred
  // thousand loose files would take most of a minute (libgit2's own
  // in-memory store walks trees recursively as it packs, and git fast-import
  // does too: neither survives the depth this is for).
  void hold_for_pack() { pack_ = std::string("PACK\0\0\0\2\0\0\0\0", 12); }
  void flush() {
    const uint32_t count = htonl(packed_);
    std::memcpy(pack_.data() + 8, &count, 4);
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(pack_.data()), pack_.size(), digest);
    pack_.append(reinterpret_cast<const char*>(digest), sizeof digest);
    git_odb_writepack* writer = nullptr;
    ASSERT_EQ(git_odb_write_pack(&writer, odb_.get(), nullptr, nullptr), 0);
    git_indexer_progress stats{};
    EXPECT_EQ(writer->append(writer, pack_.data(), pack_.size(), &stats), 0);
    EXPECT_EQ(writer->commit(writer, &stats), 0) << git_error_last()->message;
    writer->free(writer);
    pack_.clear();
    packed_ = 0;
  }
  git_oid write(const std::string& bytes, git_object_t type) {
    git_oid id{};
    if (!pack_.empty()) return add_to_pack(bytes, type);
    EXPECT_EQ(git_odb_write(&id, odb_.get(), bytes.data(), bytes.size(), type), 0);
    return id;
  }
  git_oid blob(const std::string& content) { return write(content, GIT_OBJECT_BLOB); }
  struct Entry {
    std::string mode;  // "100644", "40000", ...
    std::string name;
    git_oid id;
  };
  // Entries in the order given: the cases put them in git's order themselves.
  git_oid tree(const std::vector<Entry>& entries) {
    std::string raw;
    for (const Entry& e : entries) {
      raw += e.mode + " " + e.name;
      raw += '\0';
      raw.append(reinterpret_cast<const char*>(e.id.id), GIT_OID_RAWSZ);
    }
    return write(raw, GIT_OBJECT_TREE);
  }
  // A folder chain "a/b/c" down to `leaf`.
  git_oid nest(const std::vector<std::string>& folders, const Entry& leaf) {
    git_oid at = tree({leaf});
    for (const std::string& name : std::views::reverse(folders)) at = tree({{"40000", name, at}});
    return at;
  }
  // A finished record on top of the reference, as Selvane writes one.
  std::string record(const git_oid& tree_id) {
    char hex[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(hex, sizeof hex, &tree_id);
    const std::string commit = std::string("tree ") + hex +
                               "\nauthor A <a@example.com> 1700000000 +0000\n"
                               "committer A <a@example.com> 1700000000 +0000\n\n"
                               "Discard changes to a.txt\n\nSelvane-Discard: done\n";
    const git_oid id = write(commit, GIT_OBJECT_COMMIT);
    git_reference* ref = nullptr;
    EXPECT_EQ(git_reference_create(&ref, repo_.get(), kDiscardRef, &id, 1, nullptr), 0);
    git_reference_free(ref);
    git_oid_tostr(hex, sizeof hex, &id);
    return hex;
  }

 private:
  // One undeltified entry: type and size in the varint header, then the
  // deflated bytes.
  git_oid add_to_pack(const std::string& bytes, git_object_t type) {
    git_oid id{};
    EXPECT_EQ(git_odb_hash(&id, bytes.data(), bytes.size(), type), 0);
    size_t size = bytes.size();
    unsigned char header = static_cast<unsigned char>((type << 4) | (size & 0x0f));
    size >>= 4;
    while (size != 0) {
      pack_ += static_cast<char>(header | 0x80);
      header = static_cast<unsigned char>(size & 0x7f);
      size >>= 7;
    }
    pack_ += static_cast<char>(header);
    uLongf room = compressBound(bytes.size());
    std::string deflated(room, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(deflated.data()), &room, reinterpret_cast<const Bytef*>(bytes.data()),
                       bytes.size()),
              Z_OK);
    pack_.append(deflated.data(), room);
    ++packed_;
    return id;
  }

  RepoPtr repo_;
  GitPtr<git_odb, git_odb_free> odb_;
  std::string pack_;  // a pack being written: hold_for_pack() to flush()
  uint32_t packed_ = 0;
};

// Everything under a folder, with kinds and bytes, for "nothing changed here".
std::string tree_listing(const std::string& dir) {
  std::string out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path& p = it->path();
    out += fs::relative(p, dir).string();
    if (it->is_symlink())
      out += " -> " + fs::read_symlink(p).string();
    else if (it->is_regular_file())
      out += " " + std::to_string(fs::file_size(p));
    out += "\n";
  }
  return out;
}

}  // namespace

TEST(HostileDiscardRecords, NamesOutsideTheTreeAreDamagedAndNeverWritten) {
  struct Case {
    const char* name;
    // Builds the record's root tree; `escape` is a name the record tries to
    // write beside the repository's folder.
    std::function<git_oid(RawWriter&, const std::string& escape)> build;
  };
  const auto side = [](RawWriter& w, const char* which, const git_oid& content) {
    return w.tree({{"40000", which, content}});
  };
  const std::vector<Case> cases = {
      {"a folder named ..",
       [&](RawWriter& w, const std::string& escape) {
         return side(w, "before", w.nest({".."}, {"100644", escape, w.blob("escaped\n")}));
       }},
      {"an entry name holding slashes",
       [&](RawWriter& w, const std::string& escape) {
         return side(w, "before", w.tree({{"100644", "../" + escape, w.blob("escaped\n")}}));
       }},
      {"an after/ side that points outside",
       [&](RawWriter& w, const std::string& escape) {
         return side(w, "after", w.nest({".."}, {"100644", escape, w.blob("escaped\n")}));
       }},
      {"a hook under .git",
       [&](RawWriter& w, const std::string&) {
         return side(w, "before", w.nest({".git", "hooks"}, {"100755", "pre-commit", w.blob("#!/bin/sh\nexit 0\n")}));
       }},
      {"a hook under .GIT",
       [&](RawWriter& w, const std::string&) {
         return side(w, "before", w.nest({".GIT", "hooks"}, {"100755", "pre-commit", w.blob("#!/bin/sh\n")}));
       }},
      {"NTFS short name git~1",
       [&](RawWriter& w, const std::string&) {
         return side(w, "before", w.nest({"GIT~1"}, {"100644", "config", w.blob("[core]\n")}));
       }},
      {"NTFS trailing dots and spaces",
       [&](RawWriter& w, const std::string&) {
         return side(w, "before", w.nest({".git. ."}, {"100644", "config", w.blob("[core]\n")}));
       }},
      {"HFS+ ignored code point",
       [&](RawWriter& w, const std::string&) {
         return side(w, "before", w.nest({".g\u200cit"}, {"100644", "config", w.blob("[core]\n")}));
       }},
      {"an empty name",
       [&](RawWriter& w, const std::string&) {
         return side(w, "before", w.tree({{"100644", "", w.blob("x\n")}}));
       }},
      {"a submodule entry",
       [&](RawWriter& w, const std::string&) {
         return side(w, "before", w.tree({{"160000", "sub", w.blob("x\n")}}));
       }},
      {"a link named .gitmodules",
       [&](RawWriter& w, const std::string&) {
         return side(w, "before", w.tree({{"120000", ".gitmodules", w.blob("/etc/passwd")}}));
       }},
      {"before/ that is a file",
       [&](RawWriter& w, const std::string&) {
         return w.tree({{"100644", "before", w.blob("x\n")}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    const std::string escape = "escaped-" + fs::path(repo.root()).filename().string();
    const fs::path outside = fs::path(repo.root()).parent_path() / escape;
    RawWriter writer(repo.root());
    const std::string id = writer.record(c.build(writer, escape));
    const std::string hooks = tree_listing(repo.root() + "/.git/hooks");
    const std::string status = repo.git("status --porcelain=v1 -uall --ignored");

    auto list = recent_discards(repo.root(), 20);
    ASSERT_TRUE(list) << list.error().full_text();
    ASSERT_EQ(list->size(), 1u);
    EXPECT_NE(list->front().damage, "");
    EXPECT_TRUE(list->front().paths.empty());
    EXPECT_FALSE(list->front().complete);
    for (const std::string& which : {id, std::string()}) {
      const auto undone = restore_discard(repo.root(), which);
      ASSERT_FALSE(undone);
      EXPECT_NE(undone.error().full_text().find("damaged record"), std::string::npos) << undone.error().full_text();
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
    std::error_code ec;
    fs::remove(outside, ec);
    EXPECT_EQ(tree_listing(repo.root() + "/.git/hooks"), hooks);
    EXPECT_EQ(repo.git("status --porcelain=v1 -uall --ignored"), status);
  }
}

TEST(HostileDiscardRecords, AFolderLinkedOutsideIsNotWrittenThrough) {
  TestRepo repo;
  TempDir outside;
  ::symlink(outside.path().c_str(), (repo.root() + "/lnk").c_str());
  repo.git("add lnk");
  repo.git("commit -qm link");
  // A sound record by its names: only the link on disk makes it reach outside.
  RawWriter writer(repo.root());
  const git_oid planted = writer.nest({"lnk"}, {"100644", "planted", writer.blob("planted\n")});
  writer.record(writer.tree({{"40000", "before", planted}}));
  auto list = recent_discards(repo.root(), 20);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->front().damage, "");
  EXPECT_EQ(list->front().paths, std::vector<std::string>{"lnk/planted"});
  const auto undone = restore_discard(repo.root());
  ASSERT_FALSE(undone);
  EXPECT_EQ(undone.error().outermost(),
            "cannot undo \"Discard changes to a.txt\": lnk is a symbolic link; nothing was restored");
  EXPECT_EQ(tree_listing(outside.path()), "");
}

TEST(HostileDiscardRecords, ARecordNestedBeyondAnyPathIsReadWithoutRecursion) {
  // 100,000 folders: a recursive walk runs out of stack long before the end.
  TestRepo repo;
  RawWriter writer(repo.root());
  writer.hold_for_pack();
  git_oid at = writer.tree({{"100644", "deep.txt", writer.blob("deep\n")}});
  for (int i = 0; i < 100000; ++i) at = writer.tree({{"40000", "d", at}});
  const git_oid top = writer.tree({{"40000", "before", at}});
  writer.flush();
  writer.record(top);
  auto list = recent_discards(repo.root(), 20);
  ASSERT_TRUE(list) << list.error().full_text();
  EXPECT_EQ(list->front().damage, "damaged record: a path longer than the file system takes");
  EXPECT_FALSE(restore_discard(repo.root()));
}

TEST(PathCheck, RefusesWhatGitsVerifyPathRefuses) {
  struct Row {
    const char* path;
    uint32_t mode;
    bool safe;
  };
  const std::vector<Row> rows = {
      {"a.txt", 0100644, true},
      {"dir/run.sh", 0100755, true},
      {"dir/link", 0120000, true},
      {".gitignore", 0100644, true},
      {".github/workflows/ci.yml", 0100644, true},
      {"git~2/x", 0100644, true},
      {"a..b/c", 0100644, true},
      {".gitmodules", 0100644, true},
      {"", 0100644, false},
      {"/etc/passwd", 0100644, false},
      {"a//b", 0100644, false},
      {"a/./b", 0100644, false},
      {"../x", 0100644, false},
      {"a/..", 0100644, false},
      {".git/config", 0100644, false},
      {"sub/.Git/config", 0100644, false},
      {".git", 0100644, false},
      {".git /config", 0100644, false},
      {".git.../config", 0100644, false},
      {"GIT~1/config", 0100644, false},
      {"a\\.git\\config", 0100644, false},
      {".g\u200dit/config", 0100644, false},
      {"\xef\xbb\xbf.git/config", 0100644, false},
      {".gitmodules", 0120000, false},
      {"GITMOD~1", 0120000, false},
      {"sub", 0160000, false},
      {"dir", 040000, false},
      {"a.txt", 0100664, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(!unsafe_path_reason(row.path, row.mode).has_value(), row.safe);
  }
}
