#include "agreement.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "fixture.h"
#include "snapshot_print.h"
#include "repo/snapshot.h"
#include "toolkit/format.h"

namespace selvane::test {
namespace {

namespace fs = std::filesystem;

std::string git_in(const std::string& dir, const std::string& args) {
  const CommandResult result = run_shell("git -C " + sh_quote(dir) + " " + args);
  EXPECT_EQ(result.status, 0) << "git " << args;
  return result.out;
}

std::vector<std::string> split_nul(const std::string& s) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < s.size()) {
    const size_t end = s.find('\0', pos);
    out.push_back(s.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return out;
}

std::vector<std::string> fields(const std::string& record, size_t count) {
  std::vector<std::string> out;
  size_t pos = 0;
  for (size_t i = 0; i + 1 < count; ++i) {
    const size_t sp = record.find(' ', pos);
    out.push_back(record.substr(pos, sp - pos));
    pos = sp + 1;
  }
  out.push_back(record.substr(pos));  // the path, blanks and all
  return out;
}

// One line per listed change: "S R b <- a", "U M f", "? n", "! c" (conflict).
std::string staged_code(ChangeKind k) {
  switch (k) {
    case ChangeKind::Added: return "A";
    case ChangeKind::Modified: return "M";
    case ChangeKind::Deleted: return "D";
    case ChangeKind::Renamed: return "R";
    default: return "?";
  }
}

std::set<std::string> selvane_lists(const RepoSnapshot& s) {
  std::set<std::string> out;
  for (const auto& c : s.staged) {
    if (c.kind == ChangeKind::Conflicted)
      out.insert("! " + c.path);
    else
      out.insert("S " + staged_code(c.kind) + " " + c.path + (c.old_path ? " <- " + *c.old_path : ""));
  }
  for (const auto& c : s.unstaged) out.insert("U " + staged_code(c.kind) + " " + c.path);
  for (const auto& c : s.untracked) out.insert("? " + c.path);
  return out;
}

// The same lines from `git status --porcelain=v2 -z`. A type change (T) is a
// modification of the path.
std::set<std::string> git_lists(const std::string& dir) {
  std::set<std::string> out;
  const auto records = split_nul(git_in(dir, "status --porcelain=v2 -z --untracked-files=all"));
  auto code = [](char c) { return std::string(1, c == 'T' ? 'M' : c); };
  for (size_t i = 0; i < records.size(); ++i) {
    const std::string& r = records[i];
    if (r.empty()) continue;
    if (r[0] == '?') {
      out.insert("? " + r.substr(2));
    } else if (r[0] == 'u') {
      out.insert("! " + fields(r, 11)[10]);
    } else if (r[0] == '1' || r[0] == '2') {
      const auto f = fields(r, r[0] == '1' ? 9 : 10);
      const std::string path = f.back();
      const std::string xy = f[1];
      if (xy[0] != '.') {
        std::string line = "S " + code(xy[0]) + " " + path;
        if (r[0] == '2') line += " <- " + records[i + 1];
        out.insert(line);
      }
      if (xy[1] != '.') out.insert("U " + code(xy[1]) + " " + path);
      if (r[0] == '2') ++i;  // the original path
    }
  }
  return out;
}

// `git diff --numstat -z` of one side: path -> "added removed".
std::map<std::string, std::string> git_numstat(const std::string& dir, const char* args) {
  std::map<std::string, std::string> out;
  const auto records = split_nul(git_in(dir, std::string("diff --numstat -z ") + args));
  for (size_t i = 0; i < records.size(); ++i) {
    const std::string& r = records[i];
    if (r.empty()) continue;
    const size_t t1 = r.find('\t');
    const size_t t2 = r.find('\t', t1 + 1);
    const std::string counts = r.substr(0, t1) + " " + r.substr(t1 + 1, t2 - t1 - 1);
    std::string path = r.substr(t2 + 1);
    if (path.empty()) {  // a rename: old and new path follow
      path = records[i + 2];
      i += 2;
    }
    out.emplace(path, counts);
  }
  return out;
}

// The new-side path of a "diff --git" line. git writes a path holding bytes
// outside printable ASCII in C quotes, with octal escapes ("b/caf\351.txt").
std::string new_side_path(const std::string& line) {
  const size_t quoted = line.rfind(" \"b/");
  if (quoted == std::string::npos) return line.substr(line.rfind(" b/") + 3);
  std::string path;
  for (size_t i = quoted + 4; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] != '\\' || i + 1 == line.size()) {
      path += line[i];
      continue;
    }
    const char c = line[++i];
    if (c >= '0' && c <= '7') {
      path += static_cast<char>(std::stoi(line.substr(i, 3), nullptr, 8));
      i += 2;
      continue;
    }
    switch (c) {
      case 'a': path += '\a'; break;
      case 'b': path += '\b'; break;
      case 't': path += '\t'; break;
      case 'n': path += '\n'; break;
      case 'v': path += '\v'; break;
      case 'f': path += '\f'; break;
      case 'r': path += '\r'; break;
      default: path += c; break;  // a quote or a backslash
    }
  }
  return path;
}

// `git diff` output split per file, keyed by the new-side path, without the
// "index" lines (the abbreviation length is each tool's own) and without
// carriage returns (the parser drops the one before each line feed).
std::map<std::string, std::string> git_patches(const std::string& dir, const char* args) {
  std::map<std::string, std::string> out;
  std::string* current = nullptr;
  const std::string text = git_in(dir, std::string("diff ") + args);
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t lf = text.find('\n', pos);
    std::string line = text.substr(pos, lf - pos);
    pos = lf == std::string::npos ? text.size() : lf + 1;
    if (line.ends_with('\r')) line.pop_back();
    if (line.starts_with("diff --git ")) current = &out[new_side_path(line)];
    if (current == nullptr || line.starts_with("index ")) continue;
    *current += line + "\n";
  }
  return out;
}

// A parsed diff written back as patch text.
std::string patch_text(const FileDiff& d) {
  std::string out;
  for (const auto& l : d.lines) {
    if (l.kind == DiffLineKind::FileHeader && l.text.starts_with("index ")) continue;
    switch (l.kind) {
      case DiffLineKind::Added: out += "+"; break;
      case DiffLineKind::Removed: out += "-"; break;
      case DiffLineKind::Context: out += l.text.starts_with("\\") ? "" : " "; break;
      default: break;
    }
    out += l.text + "\n";
  }
  return out;
}

std::string quiet_git(const std::string& dir, const std::string& args) {
  return run_shell("git -C " + sh_quote(dir) + " " + args + " 2>/dev/null").out;
}

}  // namespace

// Everything an operation may change in the checkout at `dir`, as git and the
// file system show it.
std::string checkout_state(const std::string& dir) {
  std::string s = "status:\n" + quiet_git(dir, "status --porcelain=v2 -z --untracked-files=all") + "\nindex:\n" +
                  quiet_git(dir, "ls-files -s") + "head: " + quiet_git(dir, "symbolic-ref -q HEAD") + "\nlog:\n" +
                  quiet_git(dir, "log --graph --format='%T %s' -n 5") + "stashes:\n" +
                  quiet_git(dir, "stash list --format=%s") + "notes:";
  const std::string gitdir = trimmed(quiet_git(dir, "rev-parse --absolute-git-dir"));
  for (const char* n : {"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE", "CHERRY_PICK_HEAD", "index.lock"})
    if (fs::exists(gitdir + "/" + n)) s += std::string(" ") + n;
  s += "\nfiles:\n";
  std::vector<std::string> files;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), dir).string();
    // The git directories, and the linked worktree and separate git directory
    // the scenarios keep inside the tree (each has its own twin).
    if (it->path().filename() == ".git" || rel == "meta" || rel == "wt") {
      if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
      continue;
    }
    const auto st = it->symlink_status();
    if (fs::is_symlink(st)) {
      files.push_back(rel + " -> " + fs::read_symlink(it->path()).string());
    } else if (fs::is_regular_file(st)) {
      std::ifstream in(it->path(), std::ios::binary);
      std::stringstream content;
      content << in.rdbuf();
      const bool exec = (st.permissions() & fs::perms::owner_exec) != fs::perms::none;
      files.push_back(rel + (exec ? " (x)" : "") + ": " + content.str());
    }
  }
  std::sort(files.begin(), files.end());
  for (const auto& f : files) s += f + "\n";
  return s;
}

void expect_lists_agree(const std::string& dir) {
  auto snap = load_snapshot(dir, vanto_ui::format::relative);
  ASSERT_TRUE(snap) << "no snapshot of " << dir;
  std::string mine, git;
  for (const auto& l : selvane_lists(*snap)) mine += l + "\n";
  for (const auto& l : git_lists(dir)) git += l + "\n";
  EXPECT_EQ(mine, git) << "change lists differ from git status";

  const auto staged = git_numstat(dir, "--cached");
  const auto unstaged = git_numstat(dir, "");
  // numstat counts nothing for a submodule, whose patch still shows its
  // "Subproject commit" lines; those are compared by the lists only.
  std::set<std::string> submodules;
  for (const auto& entry : split_nul(git_in(dir, "ls-files -s -z")))
    if (entry.starts_with("160000 ")) submodules.insert(entry.substr(entry.find('\t') + 1));
  auto check = [&](const std::vector<FileChange>& list, const std::map<std::string, std::string>& counts) {
    for (const auto& c : list) {
      auto it = counts.find(c.path);
      if (c.kind == ChangeKind::Conflicted || it == counts.end() || it->second == "- -" || submodules.count(c.path))
        continue;
      EXPECT_EQ(std::to_string(c.added) + " " + std::to_string(c.removed), it->second) << "counts of " << c.path;
    }
  };
  check(snap->staged, staged);
  check(snap->unstaged, unstaged);

  // Each listed change shows the patch git shows for it.
  const auto staged_patches = git_patches(dir, "--cached");
  const auto unstaged_patches = git_patches(dir, "");
  auto same_patch = [&](const std::vector<FileChange>& list, bool staged_side,
                        const std::map<std::string, std::string>& patches) {
    for (const auto& c : list) {
      if (c.kind == ChangeKind::Conflicted) continue;
      const FileDiff* d = snap->diff_for(c.path, staged_side);
      ASSERT_NE(d, nullptr) << "no diff for " << c.path;
      auto it = patches.find(c.path);
      EXPECT_EQ(patch_text(*d), it == patches.end() ? "" : it->second) << "patch of " << c.path;
    }
  };
  same_patch(snap->staged, true, staged_patches);
  same_patch(snap->unstaged, false, unstaged_patches);
}

FixedCommitDates::FixedCommitDates() {
  ::setenv("GIT_AUTHOR_DATE", "2024-01-01T00:00:00Z", 1);
  ::setenv("GIT_COMMITTER_DATE", "2024-01-01T00:00:00Z", 1);
}

FixedCommitDates::~FixedCommitDates() {
  ::unsetenv("GIT_AUTHOR_DATE");
  ::unsetenv("GIT_COMMITTER_DATE");
}

}  // namespace selvane::test
