/*
 * Builds one version line, "libssh <version>, " plus the HTTP client library's own text, with "?"
 * when libssh gives none.
 */
#include "remote/library_versions.h"

#include <libssh/libssh.h>

#include "runtime/http_client.h"

namespace selvane::remote {

std::string transport_library_versions() {
  const char* ssh = ssh_version(0);
  return std::string("libssh ") + (ssh ? ssh : "?") + ", " + vanto_net::http::library_version();
}

}  // namespace selvane::remote
