#include "repo/git/git_handles.h"

namespace selvane {

void ensure_libgit2() {
  // Never shut down: handles may be freed by static destructors at exit.
  static const int once = git_libgit2_init();
  (void)once;
}

std::string oid_hex(const git_oid* oid) {
  char buf[GIT_OID_HEXSZ + 1];
  git_oid_tostr(buf, sizeof buf, oid);
  return std::string(buf);
}

std::string oid_short(const git_oid* oid) { return oid_hex(oid).substr(0, 7); }

}  // namespace selvane
