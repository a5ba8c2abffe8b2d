#pragma once
// The remotes as the configuration declares them, read from one snapshot of
// the configuration without git_remote_list or git_remote_lookup: libgit2 1.5
// matches configuration names against regular expressions there and leaks
// PCRE2 match data for every name that does not match, which with a few
// dozen remotes grew the process by megabytes per reload.

#include <git2.h>

#include <string>
#include <vector>

namespace selvane {

struct ConfiguredRemote {
  std::string name;  // as configured (raw bytes)
  std::string url;   // the fetch URL with url.<base>.insteadOf applied; empty when none
};

// Every remote with a url or pushurl whose name libgit2 accepts, sorted by
// name (bytewise) and without duplicates: the list git_remote_list gives,
// each with the URL git_remote_url would report after git_remote_lookup.
std::vector<ConfiguredRemote> configured_remotes(git_repository* repo);

}  // namespace selvane
