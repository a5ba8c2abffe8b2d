#pragma once
// Readable gtest failure messages for the snapshot records. Kept out of
// fixture.h, which tests of every layer include, so that only the tests that
// compare snapshot records are rebuilt when the snapshot's types change.

#include <ostream>

#include "repo/snapshot.h"

namespace selvane {
inline void PrintTo(const FileChange& c, std::ostream* os) {
  *os << "{" << c.path << ", old=" << (c.old_path ? *c.old_path : "-") << ", +" << c.added << " -" << c.removed
      << ", area " << static_cast<int>(c.area) << ", kind " << static_cast<int>(c.kind) << "}";
}
inline void PrintTo(const RefLabel& l, std::ostream* os) {
  *os << "{" << l.name << ", " << static_cast<int>(l.kind) << "}";
}
}  // namespace selvane
