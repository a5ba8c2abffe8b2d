#pragma once
// Whether a `credential.<url>.*` section applies to a remote URL, by git's
// URL-matching rules: the same scheme, the host without regard to case (a
// "*" label matches any one label), the same port once defaults are filled
// in, the section's user name only when the URL names that user, and the
// section's path as a whole-segment prefix of the URL's.

#include <string_view>

namespace selvane::remote {

bool credential_section_matches(std::string_view section_url, std::string_view remote_url);

}  // namespace selvane::remote
