#pragma once
// A blocking HTTP client over libcurl: its own TLS (OpenSSL), no redirects,
// optional extra PEM roots kept in memory, and response bodies read in pieces
// as the caller asks, never held whole.

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vanto_net::http {

struct Error {
  enum Kind { Certificate, Timeout, Other } kind = Other;
  std::string message;
};

struct ClientOptions {
  std::chrono::milliseconds connect_timeout{10000};
  std::string user_agent = "git/vanto";
  std::string extra_roots_pem;  // added to the default trusted roots
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds timeout{60000};
};

class Response {
 public:
  virtual ~Response() = default;
  virtual int status() const = 0;
  // Every value of a header, by case-insensitive name, in arrival order.
  virtual std::vector<std::string> header_values(const std::string& name) const = 0;
  // Up to `size` bytes of the body; 0 at its end.
  virtual std::expected<size_t, Error> read(char* buffer, size_t size) = 0;
};

class Client {
 public:
  virtual ~Client() = default;
  // Sends the request and returns once the response's headers have arrived.
  virtual std::expected<std::unique_ptr<Response>, Error> send(const Request& request) = 0;
};

// Fails when the extra roots are not a PEM bundle of certificates.
std::expected<std::shared_ptr<Client>, std::string> blocking_client(ClientOptions options);
// "libcurl 7.88.1 (OpenSSL/3.0.15)": the library in use, for --version.
std::string library_version();

// Certificates in a PEM bundle: -1 when it does not parse.
int count_pem_certificates(const std::string& pem);

}  // namespace vanto_net::http
