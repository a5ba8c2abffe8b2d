// Reference labels and the 400-commit history window.
#include <chrono>
#include <limits>

#include "repo/git/git_handles.h"
#include "repo/history/history_walk.h"
#include "repo/load/snapshot_parts.h"
#include "repo/text.h"

namespace selvane::load {
namespace {

constexpr size_t kHistoryWindow = 400;

// The message after its first line feed, passed through trim; a one-line message has no body.
std::string body_of(std::string_view message) {
  const auto lf = message.find('\n');
  if (lf == std::string_view::npos) return {};
  return lossy_utf8(trim(message.substr(lf + 1)));
}

CommitSummary summarize(git_commit* commit, const git_oid* id, const LabelMap& labels, int64_t now,
                        const RelativeTimeFormatter& relative_time) {
  CommitSummary row;
  row.id = oid_hex(id);
  row.summary = lossy_utf8(git_commit_summary(commit));
  if (const char* message = git_commit_message(commit)) row.body = body_of(message);
  const git_signature* author = git_commit_author(commit);
  // "?" stays when there is no author or the name is not valid UTF-8; an invalid name or email is
  // dropped rather than repaired.
  row.author_name = "?";
  if (author != nullptr) {
    if (author->name && is_valid_utf8(author->name)) row.author_name = author->name;
    if (author->email && is_valid_utf8(author->email)) row.author_email = author->email;
  }
  row.time = git_commit_time(commit);
  row.time_offset = git_commit_time_offset(commit);
  if (author != nullptr) {
    row.author_time = author->when.time;
    row.author_offset = author->when.offset;
  } else {
    // Without an author, the author time falls back to the commit time and the offset keeps its
    // default.
    row.author_time = row.time;
  }
  if (relative_time) row.relative_time = relative_time(age_seconds(now, row.time));
  const unsigned parents = git_commit_parentcount(commit);
  row.parents.reserve(parents);
  for (unsigned i = 0; i < parents; ++i)
    if (const git_oid* parent = git_commit_parent_id(commit, i)) row.parents.push_back(oid_hex(parent));
  // Labels are keyed by full hex id, so the row gets every label of the references that point at
  // this commit.
  if (auto it = labels.find(row.id); it != labels.end()) row.labels = it->second;
  return row;
}

}  // namespace

// Problems are joined with "; ", each with a prefix: an existing "x" plus "y" gives "x; the
// history: y".
void add_history_problem(const std::string& problem, RepoSnapshot& snap) {
  if (problem.empty()) return;
  snap.load_error += (snap.load_error.empty() ? "" : "; ") + std::string("the history: ") + lossy_utf8(problem);
}

// A difference that overflows is pinned to the end it ran past: a then of INT64_MIN with any now
// at or above zero gives INT64_MAX.
int64_t age_seconds(int64_t now, int64_t then) {
  int64_t age;
  if (__builtin_sub_overflow(now, then, &age))
    return then < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return age;
}

LabelMap read_labels(git_repository* repo) {
  LabelMap labels;
  git_reference* head_raw = nullptr;
  // HEAD is labelled first, so its label comes before the other labels of the same commit. An
  // unborn or symbolic-target-less HEAD gives no label.
  if (git_repository_head(&head_raw, repo) == 0) {
    RefPtr head(head_raw);
    if (const git_oid* target = git_reference_target(head.get()))
      labels[oid_hex(target)].push_back({"HEAD", RefLabelKind::Head});
  }
  git_reference_iterator* iter_raw = nullptr;
  if (git_reference_iterator_new(&iter_raw, repo) != 0) return labels;
  RefIterPtr iter(iter_raw);
  git_reference* ref = nullptr;
  while (true) {
    const int rc = git_reference_next(&ref, iter.get());
    if (rc == GIT_ITEROVER) break;
    if (rc != 0) continue;  // an unreadable reference is left out
    RefPtr owned(ref);
    const git_oid* target = git_reference_target(owned.get());
    if (target == nullptr) continue;  // symbolic
    const char* shorthand = git_reference_shorthand(owned.get());
    // A reference whose shorthand is "HEAD" would repeat the label added above.
    if (shorthand == nullptr || *shorthand == '\0' || std::string_view(shorthand) == "HEAD") continue;
    // Tag is tested before remote, and any other direct reference is labelled as a branch.
    const RefLabelKind kind = git_reference_is_tag(owned.get())      ? RefLabelKind::Tag
                              : git_reference_is_remote(owned.get()) ? RefLabelKind::Remote
                                                                     : RefLabelKind::Branch;
    labels[oid_hex(target)].push_back({lossy_utf8(shorthand), kind});
  }
  return labels;
}

void read_history(git_repository* repo, const LabelMap& labels, const RelativeTimeFormatter& relative_time,
                  RepoSnapshot& snap) {
  // Read once, so every row's relative time is measured from the same instant.
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Only the rows shown read their whole commit; the walk itself reads
  // parents and times from the commit-graph or the raw objects.
  const HistoryWalk walk = walk_history(repo, kHistoryWindow);
  add_history_problem(walk.problem, snap);
  for (const git_oid& id : walk.ids) {
    git_commit* commit = nullptr;
    // A commit the walk listed but that cannot be looked up is left out, so the window may hold
    // fewer rows than kHistoryWindow.
    if (git_commit_lookup(&commit, repo, &id) != 0) continue;
    CommitPtr owned(commit);
    snap.commits.push_back(summarize(owned.get(), &id, labels, now, relative_time));
  }
}

}  // namespace selvane::load
