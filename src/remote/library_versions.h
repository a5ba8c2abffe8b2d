#pragma once
// The versions of the libraries the transports run on, for --version.

#include <string>

namespace selvane::remote {

// "libssh 0.10.6, libcurl 7.88.1 (OpenSSL/3.0.15)"
std::string transport_library_versions();

}  // namespace selvane::remote
