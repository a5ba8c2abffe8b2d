#include "repo/load/refs_digest.h"

#include <algorithm>
#include <string>
#include <vector>

#include "repo/fnv.h"
#include "repo/git/git_handles.h"

namespace selvane {
namespace {

// "name\0target\n": a direct target as hex, a symbolic one by name.
std::string describe(git_reference* ref) {
  std::string line = git_reference_name(ref);
  line += '\0';
  if (const git_oid* target = git_reference_target(ref)) {
    char hex[GIT_OID_HEXSZ + 1];
    git_oid_tostr(hex, sizeof hex, target);
    line += hex;
  } else if (const char* symbolic = git_reference_symbolic_target(ref)) {
    line += symbolic;
  }
  return line + '\n';
}

}  // namespace

uint64_t refs_digest(git_repository* repo) {
  std::vector<std::string> lines;
  git_reference_iterator* raw = nullptr;
  if (git_reference_iterator_new(&raw, repo) != 0) return 0;
  RefIterPtr iter(raw);
  git_reference* ref = nullptr;
  int rc;
  while ((rc = git_reference_next(&ref, iter.get())) == 0) {
    RefPtr owned(ref);
    lines.push_back(describe(owned.get()));
  }
  if (rc != GIT_ITEROVER) return 0;
  // Loose and packed references come in no promised order.
  std::sort(lines.begin(), lines.end());
  git_reference* head = nullptr;
  if (git_reference_lookup(&head, repo, "HEAD") == 0) {
    RefPtr owned(head);
    lines.push_back(describe(owned.get()));
  }
  // Dropping an older stash leaves refs/stash where it was; its log changes.
  git_reflog* log = nullptr;
  if (git_reflog_read(&log, repo, "refs/stash") == 0) {
    lines.push_back("stash entries " + std::to_string(git_reflog_entrycount(log)));
    git_reflog_free(log);
  }
  Fnv fnv;
  for (const auto& line : lines) fnv.add(line);
  return fnv.digest();
}

}  // namespace selvane
