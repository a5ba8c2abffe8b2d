#pragma once
// Push refspecs turned into the ref updates git would send (remote.c's
// match_push_refs): short names completed as git completes them, patterns
// and ":" ("matching") expanded against the local refs and what the remote
// advertised. libgit2's push takes explicit "src:dst" pairs only, and would
// fall back to remote.<name>.push on an empty list, so every refspec is
// expanded here first.

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace selvane::remote {

struct RefUpdate {
  std::string src;  // the local ref as git names it ("refs/heads/a", "HEAD"); empty: delete dst
  std::string dst;  // the remote ref
  bool force = false;
  // The refspec libgit2's push takes for it.
  std::string refspec() const { return (force ? "+" : "") + src + ":" + dst; }
  bool operator==(const RefUpdate&) const = default;
};

struct RefNames {
  std::vector<std::string> local;   // every local reference under refs/
  std::vector<std::string> remote;  // every reference the remote advertised
  std::optional<std::string> head;  // the branch HEAD points at; none when detached
};

// The updates in the order git matches them, or git's complaint without its
// "error: " ("src refspec feat does not match any").
std::expected<std::vector<RefUpdate>, std::string> match_push_refs(const std::vector<std::string>& refspecs,
                                                                   const RefNames& refs);

}  // namespace selvane::remote
