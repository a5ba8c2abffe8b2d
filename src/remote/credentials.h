#pragma once
// Credentials for an HTTP(S) remote from the user's Git credential helpers:
// the scope is built from the configuration once per transport, and the
// helpers run ("get" only) when a server asks for Basic authentication.

#include <git2.h>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "remote/time_limits.h"

namespace selvane::remote {

// Text that wipes its bytes when released: passwords and helper traffic.
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string text) : text_(std::move(text)) {}
  Secret(Secret&& other) noexcept : text_(std::move(other.text_)) { other.wipe(); }
  Secret& operator=(Secret&& other) noexcept {
    wipe();
    text_ = std::move(other.text_);
    other.wipe();
    return *this;
  }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { wipe(); }
  const std::string& str() const { return text_; }
  void wipe();

 private:
  std::string text_;
};

struct CredentialScope {
  std::string url;
  std::vector<std::string> helpers;
  std::string protocol;
  std::string host;
  std::optional<std::string> username;
  std::optional<std::string> path;
};

struct Credentials {
  std::string username;
  Secret password;
};

// Nothing when the URL is not an http(s) URL; an error when the configuration
// cannot be read or the URL holds characters that could reach a helper as a
// line of its own.
std::expected<std::optional<CredentialScope>, std::string> build_credential_scope(git_config* config,
                                                                                  const std::string& url);

// The helpers together get `budget`, and never beyond the operation's
// `deadline`.
std::expected<Credentials, std::string> request_credentials(
    const CredentialScope& scope, std::chrono::steady_clock::time_point deadline,
    std::chrono::milliseconds budget = TimeLimits{}.credential_helpers);

}  // namespace selvane::remote
