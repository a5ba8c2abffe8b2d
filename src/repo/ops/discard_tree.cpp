/*
 * Builds and reads back the trees of discard records. On the way in, read_worktree_side saves
 * working-tree files as blobs keyed by path, and write_discard_tree lays one or both sides under
 * before/ and after/ through a throwaway in-memory index. On the way out, read_tree_side finds one
 * side, lookup_tree checks each tree's header size before loading it, and walk_checked walks the
 * folders with its own stack. That walk rejects any entry whose name, mode, path length or running
 * count breaks a bound. record_signature gives the identity records are made with.
 */
#include "repo/ops/discard_tree.h"

#include "repo/git/path_check.h"
#include "repo/git/repository.h"

namespace selvane {
namespace {

Status add_side(git_index* index, const std::string& side, const FileSide& files) {
  for (const auto& [path, file] : files) {
    git_index_entry e{};
    e.mode = file.mode;
    e.id = file.id;
    std::string name = side;
    name += '/';
    name += path;
    // Side "before" and path "dir/a.txt" give "before/dir/a.txt"; `name` outlives the add call
    // that reads e.path.
    e.path = name.c_str();
    if (auto ok = git_check(git_index_add(index, &e), "save " + path); !ok) return ok;
  }
  return {};
}

// Every refusal while reading a record starts "damaged record: ", the prefix the header promises
// to callers.
std::unexpected<OpError> damaged(const std::string& why) { return fail("damaged record: " + why); }

// The largest tree object read: far above any folder a discard saves, and
// small enough that a hand-made one cannot take the memory.
constexpr size_t kTreeObjectBytes = 32u << 20;

// The header check comes first, so an oversized tree is refused before it is read; a lookup
// failure after that also counts as damage.
Result<TreePtr> lookup_tree(git_repository* repo, const git_oid* id) {
  if (auto ok = check_object_size(repo, id, GIT_OBJECT_TREE, kTreeObjectBytes); !ok) return std::unexpected(ok.error());
  git_tree* raw = nullptr;
  if (int rc = git_tree_lookup(&raw, repo, id); rc < 0) return damaged(OpError::from_git(rc).outermost());
  return TreePtr(raw);
}

// Walks the tree without recursion (a hand-made one can nest a hundred
// thousand folders deep), checking each entry as it goes.
Status walk_checked(git_repository* repo, TreePtr top, FileSide& out) {
  struct Level {
    TreePtr tree;
    std::string prefix;  // "dir/sub/"
    size_t next = 0;
  };
  std::vector<Level> stack;
  stack.push_back({std::move(top), {}, 0});
  size_t entries = 0;
  while (!stack.empty()) {
    // The reference is not used after push_back, which may move the vector's elements.
    Level& level = stack.back();
    // A finished level is popped, and its parent resumes at its saved `next`.
    if (level.next == git_tree_entrycount(level.tree.get())) {
      stack.pop_back();
      continue;
    }
    const git_tree_entry* entry = git_tree_entry_byindex(level.tree.get(), level.next++);
    // Folders and files alike count toward one limit across the whole walk.
    if (++entries > kRecordEntries) return damaged("more than " + std::to_string(kRecordEntries) + " entries");
    const std::string_view name = git_tree_entry_name(entry);
    if (!is_plain_entry_name(name)) return damaged("an entry named \"" + std::string(name) + "\"");
    std::string path = level.prefix;
    path += name;
    // Length is checked before descending, so the path limit also bounds the depth of the stack.
    if (path.size() > kRecordPathBytes) return damaged("a path longer than the file system takes");
    const auto mode = static_cast<uint32_t>(git_tree_entry_filemode(entry));
    if (mode == GIT_FILEMODE_TREE) {
      auto sub = lookup_tree(repo, git_tree_entry_id(entry));
      if (!sub) return std::unexpected(sub.error());
      stack.push_back({std::move(*sub), path + "/", 0});
      continue;
    }
    // Only files and links reach the output, each checked by its full path and mode; folders only
    // extend the prefix.
    if (auto why = unsafe_path_reason(path, mode)) return damaged(*why + ": " + path);
    out[path] = SavedFile{mode, *git_tree_entry_id(entry)};
  }
  return {};
}

}  // namespace

// Only the object's header is read, giving type and size without loading the object.
Status check_object_size(git_repository* repo, const git_oid* id, git_object_t want, size_t most) {
  git_odb* odb_raw = nullptr;
  if (auto ok = git_check(git_repository_odb(&odb_raw, repo)); !ok) return ok;
  const GitPtr<git_odb, git_odb_free> odb(odb_raw);
  size_t size = 0;
  git_object_t type = GIT_OBJECT_INVALID;
  if (auto ok = git_check(git_odb_read_header(&size, &type, odb.get(), id)); !ok) return ok;
  if (type != want) return damaged(std::string("an object that is not a ") + git_object_type2string(want));
  if (size > most) return damaged(std::string("a ") + git_object_type2string(want) + " too large to read");
  return {};
}

Result<FileSide> read_worktree_side(git_repository* repo, const std::vector<std::string>& paths,
                                    const SaveProgress& progress) {
  const char* workdir = git_repository_workdir(repo);
  if (workdir == nullptr) return fail("a bare repository has no working tree");
  FileSide side;
  uint64_t earlier = 0;
  for (const std::string& path : paths) {
    uint64_t this_one = 0;
    // `progress` hears a running total: with 100 bytes from the first file and 30 so far of the
    // second, it hears 130.
    auto file = save_worktree_file(repo, workdir, path, [&](uint64_t done) {
      this_one = done;
      if (progress) progress(earlier + done);
    });
    if (!file) return std::unexpected(std::move(file.error()).wrap("save " + path));
    // An empty optional, meaning the file does not exist, leaves the path out of the map, which is
    // how absence is recorded.
    if (*file) side[path] = **file;
    earlier += this_one;
  }
  return side;
}

Result<git_oid> write_discard_tree(git_repository* repo, const FileSide& before, const FileSide* after) {
  // An index of our own, never the repository's: it only lays the paths out
  // as nested trees.
  git_index* raw = nullptr;
  // The index lives only in memory and is never written to disk.
  if (auto ok = git_check(git_index_new(&raw)); !ok) return std::unexpected(ok.error());
  IndexPtr index(raw);
  if (auto ok = add_side(index.get(), "before", before); !ok) return std::unexpected(ok.error());
  if (after)
    if (auto ok = add_side(index.get(), "after", *after); !ok) return std::unexpected(ok.error());
  git_oid tree{};
  if (auto ok = git_check(git_index_write_tree_to(&tree, index.get(), repo)); !ok) return std::unexpected(ok.error());
  return tree;
}

Result<FileSide> read_tree_side(git_repository* repo, const git_tree* tree, const std::string& side) {
  FileSide files;
  const git_tree_entry* entry = git_tree_entry_byname(tree, side.c_str());
  // A missing side, such as after/ in a record whose discard never finished, reads as an empty
  // map.
  if (entry == nullptr) return files;
  if (git_tree_entry_filemode(entry) != GIT_FILEMODE_TREE) return damaged(side + "/ is not a folder");
  auto sub = lookup_tree(repo, git_tree_entry_id(entry));
  if (!sub) return std::unexpected(sub.error());
  if (auto ok = walk_checked(repo, std::move(*sub), files); !ok) return std::unexpected(ok.error());
  return files;
}

SignaturePtr record_signature(git_repository* repo) {
  git_signature* raw = nullptr;
  if (git_signature_default(&raw, repo) == 0) return SignaturePtr(raw);
  // Without a configured identity, a fixed fallback is used so that a record can always be
  // written.
  if (git_signature_now(&raw, "Selvane", "selvane@localhost") == 0) return SignaturePtr(raw);
  return nullptr;
}

}  // namespace selvane
