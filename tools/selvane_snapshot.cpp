// selvane-snapshot [PATH]: prints the snapshot Selvane would show for PATH as
// JSON, for debugging loads and comparing them with what git reports.
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "repo/git/git_handles.h"
#include "repo/snapshot.h"
#include "repo/text.h"
#include "toolkit/format.h"

using nlohmann::json;
using namespace selvane;

namespace {

// An empty optional is written as JSON null, not left out, so an object's keys stay the same
// whether or not the value is present.
template <class T>
json optional_json(const std::optional<T>& v) {
  return v ? json(*v) : json(nullptr);
}

// A path that is not UTF-8 is printed with U+FFFD and, beside it, its bytes
// as "path_hex", as the operations' JSON carries it.
json with_path(json object, const std::string& path) {
  // "path" is always set; "path_hex" is added only when the path fails the UTF-8 check, so readers
  // treat its presence as the sign that "path" was altered on output.
  object["path"] = path;
  if (!is_valid_utf8(path)) object["path_hex"] = hex_of_bytes(path);
  return object;
}

json change_json(const FileChange& c) {
  // Enums are written as their integer values, so the numbers follow the order the enums declare;
  // reordering an enum changes what this tool prints.
  return with_path({{"old_path", optional_json(c.old_path)},
                    {"added", c.added},
                    {"removed", c.removed},
                    {"area", static_cast<int>(c.area)},
                    {"kind", static_cast<int>(c.kind)}},
                   c.path);
}

json changes_json(const std::vector<FileChange>& list) {
  json out = json::array();
  for (const auto& c : list) out.push_back(change_json(c));
  return out;
}

json commit_json(const CommitSummary& c) {
  json labels = json::array();
  // Each label becomes a small object of its name and its kind as an integer.
  for (const auto& l : c.labels) labels.push_back({{"name", l.name}, {"kind", static_cast<int>(l.kind)}});
  return {{"id", c.id},
          {"summary", c.summary},
          {"body", c.body},
          {"author_name", c.author_name},
          {"author_email", c.author_email},
          {"relative_time", c.relative_time},
          {"parents", c.parents},
          {"labels", labels},
          {"files", changes_json(c.files)},
          {"time", c.time},
          {"lane", c.lane}};
}

// A missing line number prints as null, keeping "old_line" and "new_line" on every line object.
json line_number(const std::optional<uint32_t>& n) { return n ? json(*n) : json(nullptr); }

// The key pairs a path (first) with a staged flag (second); both go into the diff object, so two
// diffs of one path stay distinct.
json diff_json(const DiffKey& key, const FileDiff& d) {
  json hunks = json::array();
  for (const auto& h : d.hunks)
    hunks.push_back({{"heading", h.heading},
                     {"first_line", h.first_line},
                     {"end_line", h.end_line},
                     {"old_start", h.old_start},
                     {"new_start", h.new_start}});
  // Lines are one flat list for the whole file; each names its hunk through the "hunk" field
  // rather than being nested under it.
  json lines = json::array();
  for (const auto& l : d.lines)
    lines.push_back({{"kind", static_cast<int>(l.kind)},
                     {"old_line", line_number(l.old_line)},
                     {"new_line", line_number(l.new_line)},
                     {"hunk", l.hunk},
                     {"text", l.text}});
  return with_path({{"staged", key.second},
                    {"syntax_token", d.syntax_token},
                    {"old_path", optional_json(d.old_path)},
                    {"is_new", d.is_new},
                    {"is_deleted", d.is_deleted},
                    {"is_binary", d.is_binary},
                    {"hunks", hunks},
                    {"lines", lines}},
                   key.first);
}

json snapshot_json(const RepoSnapshot& s) {
  json branches = json::array();
  for (const auto& b : s.branches)
    branches.push_back({{"name", b.name},
                        {"target_short", b.target_short},
                        {"upstream", optional_json(b.upstream)},
                        {"ahead", b.ahead},
                        {"behind", b.behind},
                        {"is_head", b.is_head},
                        {"is_remote", b.is_remote}});
  json tags = json::array();
  for (const auto& t : s.tags)
    tags.push_back({{"name", t.name}, {"target_short", t.target_short}, {"message", optional_json(t.message)}});
  json stashes = json::array();
  for (const auto& st : s.stashes)
    stashes.push_back({{"message", st.message}, {"branch", st.branch}, {"index", st.index}});
  json remotes = json::array();
  for (const auto& r : s.remotes) remotes.push_back({{"name", r.name}, {"url", r.url}});
  json commits = json::array();
  for (const auto& c : s.commits) commits.push_back(commit_json(c));
  json diffs = json::array();
  // Diffs are emitted in the iteration order of the snapshot's container, one object per key.
  for (const auto& [key, d] : s.diffs) diffs.push_back(diff_json(key, d));
  // load_error prints as null when empty, so a successful load and a failed one differ by this
  // key.
  return {
      {"name", s.name},
      {"head_label", s.head_label},
      {"workdir", s.workdir},
      {"staged", changes_json(s.staged)},
      {"unstaged", changes_json(s.unstaged)},
      {"untracked", changes_json(s.untracked)},
      {"commits", commits},
      {"branches", branches},
      {"tags", tags},
      {"stashes", stashes},
      {"remotes", remotes},
      {"user_name", s.user_name},
      {"user_email", s.user_email},
      {"graph_lanes", s.graph_lanes},
      {"diffs", diffs},
      // Areas listed by name only: their files' diffs are not in "diffs"
      // (the window reads each when it is shown).
      {"diffs_when_shown",
       {{"staged", s.diffs_when_shown[0]}, {"unstaged", s.diffs_when_shown[1]}, {"untracked", s.diffs_when_shown[2]}}},
      {"load_error", s.load_error.empty() ? json(nullptr) : json(s.load_error)}};
}

}  // namespace

int main(int argc, char** argv) {
  // libgit2 and its filters are set up before the load starts its threads.
  selvane::ensure_libgit2();
  // More than one argument is a usage error with exit status 2; none means the current directory.
  if (argc > 2) {
    std::cerr << "usage: selvane-snapshot [PATH]\n";
    return 2;
  }
  std::string path;
  if (argc == 2) {
    path = argv[1];
  } else {
    // The error_code overload does not throw: if the current directory cannot be read, path stays
    // empty and is passed on as it is.
    std::error_code ec;
    path = std::filesystem::current_path(ec).string();
  }
  const auto snapshot = load_snapshot(path, vanto_ui::format::relative);
  // An empty result means no repository was found, reported with exit status 1.
  if (!snapshot) {
    std::cerr << "no git repository at or above " << path << "\n";
    return 1;
  }
  // Indent of two spaces, non-ASCII left as UTF-8, and any invalid UTF-8 in a string replaced with
  // U+FFFD instead of throwing; that replacement is why with_path adds "path_hex".
  std::cout << snapshot_json(*snapshot).dump(2, ' ', false, json::error_handler_t::replace) << "\n";
  return 0;
}
