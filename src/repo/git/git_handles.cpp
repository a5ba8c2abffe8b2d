#include "repo/git/git_handles.h"

#include "repo/git/encoding_filter.h"
#include "repo/git/filter_driver.h"

namespace selvane {

void ensure_libgit2() {
  // Never shut down: handles may be freed by static destructors at exit.
  // The driver and encoding filters join libgit2's registry here, before any
  // read can use them; the registry is not safe against a registration racing
  // a read.
  static const bool once = git_libgit2_init() > 0 && register_filter_driver() && register_encoding_filter();
  (void)once;
}

std::string oid_hex(const git_oid* oid) {
  char buf[GIT_OID_HEXSZ + 1];
  git_oid_tostr(buf, sizeof buf, oid);
  return std::string(buf);
}

std::string oid_short(const git_oid* oid) { return oid_hex(oid).substr(0, 7); }

}  // namespace selvane
