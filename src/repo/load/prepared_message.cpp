/*
 * Reads the commit message git has prepared in the git directory, and the commit.template file,
 * each through a configuration snapshot of the repository. A prepared message is cleaned the way
 * git stripspace does it. prepared_commit_message tries MERGE_MSG and then SQUASH_MSG, and strips
 * the first one it can read using the configured comment character. commit_template_text returns
 * the template as it is. A file that is missing, unreadable or over kMessageCap gives an empty
 * string.
 */
#include "repo/load/prepared_message.h"

#include "repo/git/git_handles.h"
#include "repo/git/small_file.h"

namespace selvane {
namespace {

// A message larger than this is no message anyone means to edit.
constexpr size_t kMessageCap = size_t{4} << 20;

// core.commentChar's first character; '#' when unset or "auto" (which picks
// a character only when git itself writes the template).
char comment_char(git_repository* repo) {
  git_config* raw = nullptr;
  if (git_repository_config_snapshot(&raw, repo) != 0) return '#';
  ConfigPtr config(raw);
  const char* value = nullptr;
  if (git_config_get_string(&value, config.get(), "core.commentChar") != 0 || value == nullptr || value[0] == '\0' ||
      std::string_view(value) == "auto")
    return '#';
  return value[0];
}

}  // namespace

std::string strip_commit_message(std::string_view text, char comment) {
  std::string out;
  // An empty line sets this only once some text has been kept, and it is written only before the
  // next kept line. So blank runs at either end vanish and each run in between becomes one:
  // "\n\na\n\n\nb\n" gives "a\n\nb".
  bool pending_blank = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Comment lines are dropped before blanks are trimmed, so only a comment character in the very
    // first column marks one.
    if (!line.empty() && line[0] == comment) continue;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\v' ||
                             line.back() == '\f'))
      line.remove_suffix(1);
    if (line.empty()) {
      pending_blank = !out.empty();
      continue;
    }
    if (pending_blank) out += '\n';
    pending_blank = false;
    if (!out.empty()) out += '\n';
    out.append(line);
  }
  return out;
}

std::string commit_template_text(git_repository* repo) {
  git_config* raw = nullptr;
  if (git_repository_config_snapshot(&raw, repo) != 0) return {};
  ConfigPtr config(raw);
  GitBuf path;
  if (git_config_get_path(&path.buf, config.get(), "commit.template") != 0) {
    git_error_clear();
    return {};
  }
  std::string file(path.buf.ptr, path.buf.size);
  if (file.empty()) return {};
  const char* workdir = git_repository_workdir(repo);
  // A relative template path is joined onto the working-tree path that libgit2 gives, which ends
  // in a slash.
  if (file[0] != '/' && workdir != nullptr) file = workdir + file;
  auto text = read_small_file(file, kMessageCap);
  return text ? *text : std::string();
}

std::string prepared_commit_message(git_repository* repo) {
  const std::string dir = git_repository_path(repo);
  for (const char* name : {"MERGE_MSG", "SQUASH_MSG"}) {
    auto text = read_small_file(dir + name, kMessageCap);
    if (!text) continue;
    return strip_commit_message(*text, comment_char(repo));
  }
  return {};
}

}  // namespace selvane
