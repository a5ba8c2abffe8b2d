#pragma once
// A real HTTPS server for transport tests: lighttpd with git http-backend as
// CGI, TLS from a CA made here, Basic authentication under /private/, and
// small CGI scripts for misbehaving servers under /cgi/.

#include <string>

#include "ssh_server.h"

namespace selvane::test {

class HttpsServer {
 public:
  // Serves the bare repositories in `dir`/repos; users "ada:s3cret".
  explicit HttpsServer(const std::string& dir);
  int port() const { return port_; }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  const std::string& ca_file() const { return ca_; }
  std::string repos() const { return dir_ + "/repos"; }

 private:
  std::string dir_;
  std::string ca_;
  int port_ = 0;
  Process server_;
};

}  // namespace selvane::test
