#pragma once
// The pure rules of Git's smart HTTP as Selvane speaks it: request targets,
// expected content types, and whether a server's challenges offer Basic.

#include <string>
#include <string_view>
#include <vector>

namespace selvane::remote::http {

// "/org/repo.git/" + "info/refs?service=git-upload-pack" or "git-upload-pack".
std::string request_path(std::string_view remote_path, std::string_view service, bool advertisement);
std::string expected_content_type(std::string_view service, bool advertisement);
// The Content-Type value cut at its first ";" must equal `expected` exactly;
// values that are not visible ASCII never match.
bool content_type_matches(std::string_view header_value, std::string_view expected);
// True when some WWW-Authenticate value offers Basic.
bool offers_basic(const std::vector<std::string>& www_authenticate_values);

}  // namespace selvane::remote::http
