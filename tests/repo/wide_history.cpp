/*
 * Builds a test repository by writing a git fast-import stream: a root commit on main, then lanes
 * of branches from it, then annotated tags appended as raw stream text. Commit marks returned by
 * HistoryStream are used as ":N" references, fast_import loads the whole text, and the working
 * tree is reset to main.
 */
#include "wide_history.h"

#include <cstdio>

namespace selvane::test {

std::string wide_history_tag(int i) {
  char name[32];
  // Zero-padded to four digits so that name order matches number order up to 9999; for example, 7
  // gives "v0007" and 12 gives "v0012".
  std::snprintf(name, sizeof name, "v%04d", i);
  return name;
}

void make_wide_history(const TestRepo& repo, const WideHistory& shape) {
  HistoryStream stream;
  const int root = stream.commit("refs/heads/main", {}, "Root of every lane");
  // Every lane starts at the root mark, and each entry is replaced by that lane's newest commit.
  std::vector<int> tips(static_cast<size_t>(shape.lanes), root);
  // Round by round, so that the lanes' commits interleave in time and every
  // lane stays open down the whole history window.
  for (int round = 0; round < shape.commits_per_lane; ++round)
    for (int lane = 0; lane < shape.lanes; ++lane)
      tips[static_cast<size_t>(lane)] =
          stream.commit("refs/heads/lane-" + std::to_string(lane), {tips[static_cast<size_t>(lane)]},
                        "Work on lane " + std::to_string(lane) + ", step " + std::to_string(round));
  std::string text = stream.text();
  for (int i = 0; i < shape.tags; ++i) {
    std::string message = "Release " + wide_history_tag(i) + "\n";
    // Every tenth tag (0, 10, 20, …) gets a multi-line message that ends in a signature block.
    if (i % 10 == 0)
      message +=
          "\nWith notes on a second line.\n-----BEGIN PGP SIGNATURE-----\n\niQEzBAABCAAdFiEE\n=abcd\n"
          "-----END PGP SIGNATURE-----\n";
    // Even tags point at the root, and odd tags at the tip of lane i % lanes; with 50 lanes, tag
    // 51 targets lane 1, so lanes must be positive.
    const int target = i % 2 == 0 ? root : tips[static_cast<size_t>(i % shape.lanes)];
    text += "tag " + wide_history_tag(i) + "\nfrom :" + std::to_string(target) + "\n";
    text += "tagger Ada Lovelace <ada@example.com> 1700000000 +0000\n";
    // The data count is exactly the message's byte length; the extra newline after it ends the tag
    // and is not counted.
    text += "data " + std::to_string(message.size()) + "\n" + message + "\n";
  }
  fast_import(repo, text);
  // fast-import writes objects and refs only, so the checkout is moved onto main here.
  repo.git("reset -q --hard main");
}

}  // namespace selvane::test
