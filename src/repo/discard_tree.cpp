/*
 * Saves and reads back the files of a discard as one git tree with two top directories, before and
 * after, each holding blobs at the files' working-tree paths with their modes. write_discard_tree
 * lays the paths out through a private in-memory index; read_tree_side and tree_side_paths walk
 * one side's subtree through the same callback, collecting contents or only names.
 * read_worktree_side reads the current files, leaving out absent ones, and record_signature gives
 * the signature for notes.
 */
#include "repo/discard_tree.h"

#include "repo/repository.h"

namespace selvane {
namespace {

using BlobPtr = GitPtr<git_blob, git_blob_free>;

// Each file becomes a blob plus an entry named side/path: "src/a.c" on the before side goes in as
// "before/src/a.c".
Status add_side(git_repository* repo, git_index* index, const std::string& side, const FileSide& files) {
  for (const auto& [path, file] : files) {
    git_index_entry e{};
    e.mode = file.mode;
    if (auto ok =
            git_check(git_blob_create_from_buffer(&e.id, repo, file.bytes.data(), file.bytes.size()), "save " + path);
        !ok)
      return ok;
    std::string name = side;
    name += '/';
    name += path;
    // The entry points into name, which lives until the add call below returns.
    e.path = name.c_str();
    if (auto ok = git_check(git_index_add(index, &e), "save " + path); !ok) return ok;
  }
  return {};
}

// Exactly one of out and paths is set by the callers. The error is kept here because the walk
// callback can only return an int.
struct SideWalk {
  git_repository* repo;
  FileSide* out;                    // content wanted
  std::vector<std::string>* paths;  // or only the names
  std::optional<OpError> error;
};

int collect_blob(const char* root, const git_tree_entry* entry, void* payload) {
  auto& walk = *static_cast<SideWalk*>(payload);
  // Subtree entries are skipped; the pre-order walk enters them itself, and root carries their
  // prefix relative to the side, so paths come back without "before/" or "after/".
  if (git_tree_entry_type(entry) != GIT_OBJECT_BLOB) return 0;
  if (walk.paths != nullptr) {
    walk.paths->push_back(std::string(root) + git_tree_entry_name(entry));
    return 0;
  }
  git_blob* raw = nullptr;
  if (int rc = git_blob_lookup(&raw, walk.repo, git_tree_entry_id(entry)); rc < 0) {
    walk.error = OpError::from_git(rc);
    // A negative return stops git_tree_walk; the recorded error is what walk_side reports.
    return -1;
  }
  BlobPtr blob(raw);
  const auto* data = static_cast<const char*>(git_blob_rawcontent(blob.get()));
  (*walk.out)[std::string(root) + git_tree_entry_name(entry)] =
      WorktreeFile{static_cast<uint32_t>(git_tree_entry_filemode(entry)),
                   std::string(data, static_cast<size_t>(git_blob_rawsize(blob.get())))};
  return 0;
}

Status walk_side(git_repository* repo, const git_tree* tree, const std::string& side, SideWalk& walk) {
  git_tree_entry* raw = nullptr;
  // A side that is missing or is not a directory gives an empty result, not an error, as for a
  // tree written with no after side.
  if (git_tree_entry_bypath(&raw, tree, side.c_str()) != 0) return {};
  std::unique_ptr<git_tree_entry, decltype(&git_tree_entry_free)> entry(raw, git_tree_entry_free);
  if (git_tree_entry_type(entry.get()) != GIT_OBJECT_TREE) return {};
  git_tree* sub_raw = nullptr;
  if (auto ok = git_check(git_tree_lookup(&sub_raw, repo, git_tree_entry_id(entry.get()))); !ok) return ok;
  TreePtr sub(sub_raw);
  // A nonzero walk result becomes an error only when collect_blob recorded one.
  if (git_tree_walk(sub.get(), GIT_TREEWALK_PRE, collect_blob, &walk) != 0 && walk.error)
    return std::unexpected(std::move(*walk.error));
  return {};
}

}  // namespace

// Paths are joined straight onto the working directory; a file that read_worktree_file reports as
// absent is left out of the side.
Result<FileSide> read_worktree_side(git_repository* repo, const std::vector<std::string>& paths) {
  const char* workdir = git_repository_workdir(repo);
  if (workdir == nullptr) return fail("a bare repository has no working tree");
  FileSide side;
  for (const std::string& path : paths) {
    auto file = read_worktree_file(workdir + path);
    if (!file) return std::unexpected(std::move(file.error()).wrap("save " + path));
    if (*file) side[path] = std::move(**file);
  }
  return side;
}

// A null after writes only the before directory. The result is the tree's id, written to the
// repository's object store.
Result<git_oid> write_discard_tree(git_repository* repo, const FileSide& before, const FileSide* after) {
  // An index of our own, never the repository's: it only lays the paths out
  // as nested trees.
  git_index* raw = nullptr;
  if (auto ok = git_check(git_index_new(&raw)); !ok) return std::unexpected(ok.error());
  IndexPtr index(raw);
  if (auto ok = add_side(repo, index.get(), "before", before); !ok) return std::unexpected(ok.error());
  if (after)
    if (auto ok = add_side(repo, index.get(), "after", *after); !ok) return std::unexpected(ok.error());
  git_oid tree{};
  if (auto ok = git_check(git_index_write_tree_to(&tree, index.get(), repo)); !ok) return std::unexpected(ok.error());
  return tree;
}

Result<FileSide> read_tree_side(git_repository* repo, const git_tree* tree, const std::string& side) {
  FileSide files;
  SideWalk walk{repo, &files, nullptr, std::nullopt};
  if (auto ok = walk_side(repo, tree, side, walk); !ok) return std::unexpected(ok.error());
  return files;
}

Result<std::vector<std::string>> tree_side_paths(git_repository* repo, const git_tree* tree, const std::string& side) {
  std::vector<std::string> paths;
  SideWalk walk{repo, nullptr, &paths, std::nullopt};
  if (auto ok = walk_side(repo, tree, side, walk); !ok) return std::unexpected(ok.error());
  return paths;
}

// The configured identity first, then a fixed one; null only when both fail.
SignaturePtr record_signature(git_repository* repo) {
  git_signature* raw = nullptr;
  if (git_signature_default(&raw, repo) == 0) return SignaturePtr(raw);
  if (git_signature_now(&raw, "Selvane", "selvane@localhost") == 0) return SignaturePtr(raw);
  return nullptr;
}

}  // namespace selvane
