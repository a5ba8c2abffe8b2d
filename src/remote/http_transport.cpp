/*
 * Provides libgit2 with a smart HTTP(S) transport over a blocking HTTP client. The factory reads
 * the configuration once and builds credential scopes for the remote's fetch and push URLs. A
 * subtransport's first action creates a Session holding the URL, its scope and one deadline for
 * the whole operation. Advertisements are fetched at once. Service streams buffer the body through
 * write and POST it on their first read. Every request goes through request(), which runs the
 * helpers after a first 401 and keeps the credentials for later requests.
 */
#include "remote/http_transport.h"

#include <chrono>
#include <mutex>

#include "remote/base64.h"
#include "remote/cancellation.h"
#include "remote/credentials.h"
#include "remote/http_protocol.h"
#include "remote/time_limits.h"
#include "remote/transport_adapter.h"
#include "remote/transport_seam.h"
#include "remote/url.h"
#include "repo/git/git_handles.h"
#include "repo/git/small_file.h"
#include "runtime/http_client.h"

namespace selvane::remote {
namespace {

using clock = std::chrono::steady_clock;
// Per-stream caps on response bytes read and request body buffered, and a cap on the CA bundle
// read from disk.
constexpr uint64_t kMaxResponse = 2ULL << 30;  // 2 GiB
constexpr size_t kMaxUpload = 256ULL << 20;    // 256 MiB
constexpr size_t kMaxBundle = 4ULL << 20;      // 4 MiB

// Errors default to GIT_ERROR in the network class; callers pass GIT_ECERTIFICATE or GIT_EAUTH
// when libgit2 must see those codes.
TransportError net_error(std::string message, int code = GIT_ERROR) {
  return {code, GIT_ERROR_NET, std::move(message)};
}

struct Url {
  std::string scheme, host_port, path;  // path without query
};

// The address requests go to; nothing when it is not a URL or has a control
// byte or a space. `forbidden`: it has a query, a fragment or a password,
// which this transport does not send.
std::optional<Url> parse(const std::string& text, bool& forbidden) {
  const auto sep = text.find("://");
  if (sep == std::string::npos) return std::nullopt;
  // Only the part after "://" is scanned for control bytes and spaces.
  for (unsigned char c : std::string_view(text).substr(sep + 3))
    if (c < 0x20 || c == 0x7f || c == ' ') return std::nullopt;
  auto parts = parse_url(text);
  if (!parts) return std::nullopt;
  forbidden = parts->password.has_value() || !parts->query_and_fragment.empty();
  // The user name is left out: it never goes out in the URL.
  std::string host_port = parts->host;
  if (parts->port) host_port += ":" + std::to_string(*parts->port);
  return Url{parts->scheme, std::move(host_port), std::move(parts->path)};
}

// State shared by every stream of one operation. The lock serialises requests, and credentials
// fetched once are reused by later requests. auth_attempted allows a single helper run, so any
// second 401 fails.
struct Session {
  std::mutex lock;
  std::string url_text;
  Url url;
  CredentialScope scope;
  std::shared_ptr<vanto_net::http::Client> client;
  clock::time_point deadline;
  std::chrono::milliseconds request_limit;
  std::chrono::milliseconds credential_limit;
  std::optional<Credentials> credentials;
  bool auth_attempted = false;
};

// "Basic " and base64 of "user:password"; every intermediate copy is a
// Secret, wiped when it goes.
Secret basic_header(const Credentials& c) {
  std::string joined;
  joined.reserve(c.username.size() + 1 + c.password.str().size());
  joined.append(c.username).append(":").append(c.password.str());
  // plain, encoded and the header are each wiped when they go. For "user:pw" (7 bytes), the base64
  // text is 4*((7+2)/3) = 12 characters and the header is 18.
  const Secret plain(std::move(joined));
  const Secret encoded(base64_encode(plain.str()));
  std::string header;
  header.reserve(6 + encoded.str().size());
  header.append("Basic ").append(encoded.str());
  return Secret(std::move(header));
}

// Wipes the header values of a request when it ends, whatever the outcome.
class HeaderWiper {
 public:
  explicit HeaderWiper(std::vector<std::pair<std::string, std::string>>& headers) : headers_(headers) {}
  ~HeaderWiper() {
    // Each value is moved into a Secret and wiped, so the Authorization value is cleared even on
    // an early return.
    for (auto& [name, value] : headers_) Secret(std::move(value)).wipe();
  }
  HeaderWiper(const HeaderWiper&) = delete;
  HeaderWiper& operator=(const HeaderWiper&) = delete;

 private:
  std::vector<std::pair<std::string, std::string>>& headers_;
};

// One request of the operation, with the single retry after a 401.
std::expected<std::unique_ptr<vanto_net::http::Response>, TransportError> request(Session& s,
                                                                                  const std::string& service,
                                                                                  bool advertisement,
                                                                                  const std::string& body) {
  const std::string target =
      s.url.scheme + "://" + s.url.host_port + http::request_path(s.url.path, service, advertisement);
  const std::string expected = http::expected_content_type(service, advertisement);
  // Each pass rebuilds the request, so the retry after a 401 carries the Authorization header
  // built from the new credentials.
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(s.deadline - clock::now());
    if (left.count() <= 0) return std::unexpected(net_error("Git HTTP operation timed out"));
    vanto_net::http::Request r;
    r.method = advertisement ? "GET" : "POST";
    r.url = target;
    // Each attempt gets whichever is smaller: the per-request limit or what is left of the
    // operation deadline.
    r.timeout = std::min<std::chrono::milliseconds>(left, s.request_limit);
    const HeaderWiper wiper(r.headers);
    r.headers.reserve(3);  // no reallocation may leave a copy of the credentials behind
    r.headers.push_back({"Accept", expected});
    if (!advertisement) {
      r.headers.push_back({"Content-Type", "application/x-" + service + "-request"});
      r.body = body;
    }
    // The temporary Secret from basic_header is wiped when this statement ends; the copy in
    // headers is wiped by wiper.
    if (s.credentials) r.headers.emplace_back("Authorization", basic_header(*s.credentials).str());
    auto response = s.client->send(r);
    if (!response) {
      using K = vanto_net::http::Error;
      // curl's own words say what went wrong (refused, no route, which
      // certificate problem), as git prints them.
      const std::string why = response.error().message.empty() ? "" : ": " + response.error().message;
      if (response.error().kind == K::Certificate)
        return std::unexpected(net_error("Git HTTPS certificate verification failed" + why, GIT_ECERTIFICATE));
      if (response.error().kind == K::Timeout) return std::unexpected(net_error("Git HTTP request timed out" + why));
      return std::unexpected(net_error("Git HTTP request failed" + why));
    }
    const int status = (*response)->status();
    // Only the first 401 of a session runs the helpers; a later one, even on another request,
    // counts as rejected credentials.
    if (status == 401) {
      if (s.auth_attempted)
        return std::unexpected(
            net_error("authentication failed: Git server rejected the supplied credentials", GIT_EAUTH));
      s.auth_attempted = true;
      // A server that offers only other schemes fails here without running any helper.
      if (!http::offers_basic((*response)->header_values("WWW-Authenticate")))
        return std::unexpected(net_error("Git server did not offer supported HTTP Basic authentication"));
      auto creds = request_credentials(s.scope, s.deadline, s.credential_limit);
      // The helpers' own words, as git prints them: no authentication code
      // of libgit2's is appended to a helper that failed or was missing.
      if (!creds) return std::unexpected(net_error(creds.error()));
      s.credentials = std::move(*creds);
      continue;
    }
    // Any status outside 200–299 that reaches this point, 3xx included, fails.
    if (status < 200 || status > 299)
      return std::unexpected(net_error("Git HTTP server returned status " + std::to_string(status)));
    const auto types = (*response)->header_values("Content-Type");
    // Only the first Content-Type value is checked.
    if (types.empty() || !http::content_type_matches(types.front(), expected))
      return std::unexpected(net_error("Git server did not return the expected smart HTTP content type"));
    return std::move(*response);
  }
}

class HttpStream : public SubtransportStream {
 public:
  HttpStream(std::shared_ptr<Session> s, std::string service, std::unique_ptr<vanto_net::http::Response> response)
      : session_(std::move(s)),
        service_(std::move(service)),
        response_(std::move(response)),
        request_sent_(response_ != nullptr) {}

  std::expected<size_t, StreamError> read(char* buffer, size_t size) override {
    if (size == 0) return 0;
    // Cancellation is checked between reads only, not while a client call is blocking.
    if (cancel_requested()) return std::unexpected(StreamError{"Git HTTP read cancelled"});
    if (!response_) {
      // The first read of a service stream sends the buffered upload as the POST body. The session
      // lock keeps requests of one operation from overlapping while they share credentials and
      // auth_attempted.
      std::lock_guard guard(session_->lock);
      auto r = request(*session_, service_, false, upload_);
      if (!r) return std::unexpected(StreamError{r.error().message});
      response_ = std::move(*r);
      // The upload is no longer needed once sent; a later write fails because response_ is now
      // set.
      upload_.clear();
      upload_.shrink_to_fit();
    }
    auto n = response_->read(buffer, size);
    if (!n) return std::unexpected(StreamError{"Git HTTP response read failed"});
    read_total_ += *n;
    // The bytes are counted before the check, so the read that crosses 2 GiB fails even though its
    // data already sits in buffer.
    if (read_total_ > kMaxResponse) return std::unexpected(StreamError{"Git HTTP response exceeds 2 GiB"});
    return *n;
  }

  std::expected<size_t, StreamError> write(const char* data, size_t size) override {
    if (response_ || request_sent_) return std::unexpected(StreamError{"Git HTTP request already sent"});
    // A write that would cross 256 MiB is refused whole, and none of its bytes are kept.
    if (upload_.size() + size > kMaxUpload) return std::unexpected(StreamError{"Git HTTP upload exceeds 256 MiB"});
    upload_.append(data, size);
    return size;
  }

 private:
  std::shared_ptr<Session> session_;
  std::string service_;
  std::unique_ptr<vanto_net::http::Response> response_;
  bool request_sent_;
  std::string upload_;
  uint64_t read_total_ = 0;
};

class HttpSubtransport : public Subtransport {
 public:
  HttpSubtransport(std::shared_ptr<vanto_net::http::Client> client, std::vector<CredentialScope> scopes,
                   TimeLimits limits)
      : client_(std::move(client)), scopes_(std::move(scopes)), limits_(limits) {}

  std::expected<std::unique_ptr<SubtransportStream>, TransportError> action(const std::string& url_text,
                                                                            git_smart_service_t service) override {
    // slot_lock_ guards the creation of session_; the session's own lock then covers the URL check
    // and the advertisement request.
    std::lock_guard guard(slot_lock_);
    if (!session_) {
      bool forbidden = false;
      auto url = parse(url_text, forbidden);
      if (!url) return std::unexpected(net_error("invalid Git HTTP URL"));
      if ((url->scheme != "http" && url->scheme != "https") || url->host_port.empty() || forbidden)
        return std::unexpected(
            net_error("Git HTTP requires an HTTP(S) URL without query, fragment, or embedded password"));
      const CredentialScope* scope = nullptr;
      // The URL text must exactly equal the fetch or push URL that the factory built a scope for;
      // any other text is refused.
      for (const auto& s : scopes_)
        if (s.url == url_text) {
          scope = &s;
          break;
        }
      if (scope == nullptr) return std::unexpected(net_error("Git HTTP remote has no matching credential scope"));
      auto s = std::make_shared<Session>();
      s->url_text = url_text;
      s->url = *url;
      s->scope = *scope;
      s->client = client_;
      // The deadline starts at the first action and bounds every later request of the operation,
      // across all streams.
      s->deadline = clock::now() + limits_.http_operation;
      s->request_limit = limits_.http_request;
      s->credential_limit = limits_.credential_helpers;
      session_ = std::move(s);
    }
    std::lock_guard session_guard(session_->lock);
    // The session keeps the first URL, so an action on this subtransport for any other URL text is
    // refused.
    if (session_->url_text != url_text)
      return std::unexpected(net_error("Git HTTP remote changed during an operation"));
    // The two ls services become GETs of info/refs sent right away. The other two get a stream
    // that POSTs on its first read; GIT_SERVICE_RECEIVEPACK, for example, gives git-receive-pack
    // with no response yet.
    const bool upload = service == GIT_SERVICE_UPLOADPACK_LS || service == GIT_SERVICE_UPLOADPACK;
    const std::string name = upload ? "git-upload-pack" : "git-receive-pack";
    const bool advertisement = service == GIT_SERVICE_UPLOADPACK_LS || service == GIT_SERVICE_RECEIVEPACK_LS;
    std::unique_ptr<vanto_net::http::Response> response;
    if (advertisement) {
      auto r = request(*session_, name, true, {});
      if (!r) return std::unexpected(r.error());
      response = std::move(*r);
    }
    return std::make_unique<HttpStream>(session_, name, std::move(response));
  }

  // Nothing is released here; the session and client live as long as the subtransport.
  std::expected<void, TransportError> close() override { return {}; }

 private:
  std::shared_ptr<vanto_net::http::Client> client_;
  std::vector<CredentialScope> scopes_;
  TimeLimits limits_;
  std::mutex slot_lock_;
  std::shared_ptr<Session> session_;
};

std::expected<std::string, std::string> read_ca_bundle(const std::string& path) {
  // The path may come from the repository's own configuration: a pipe or
  // /dev/zero there must neither hold the fetch nor fill the memory.
  auto read = read_small_file(path, kMaxBundle);
  if (!read) {
    switch (read.error()) {
      case SmallFileError::NotRegular: return std::unexpected("Git HTTPS CA bundle must be a regular file");
      case SmallFileError::TooLarge: return std::unexpected("Git HTTPS CA bundle exceeds 4 MiB");
      case SmallFileError::Missing: return std::unexpected("could not open Git HTTPS CA bundle");
      case SmallFileError::Unreadable: break;
    }
    return std::unexpected("could not read Git HTTPS CA bundle");
  }
  std::string bytes = std::move(*read);
  // A negative count means the bundle is reported as invalid; a bundle without any certificate is
  // refused as well.
  const int certs = vanto_net::http::count_pem_certificates(bytes);
  if (certs < 0) return std::unexpected("invalid Git HTTPS CA bundle");
  if (certs == 0) return std::unexpected("Git HTTPS CA bundle contains no certificates");
  return bytes;
}

}  // namespace

int http_transport_factory(git_transport** out, git_remote* owner, void*) {
  // Reads the configuration of the current operation's context; it is dropped by config->reset()
  // once the scopes are built.
  auto config = TransportContext::current_configuration();
  if (!config) return record_error(net_error(config.error()));
  git_config* snap = config->get();
  int verify = 1;
  // Only an explicit false is refused; a missing or unparsable http.sslVerify leaves verification
  // on.
  if (git_config_get_bool(&verify, snap, "http.sslVerify") == 0 && !verify)
    return record_error(net_error("disabling Git HTTPS certificate verification is not supported"));
  const TimeLimits limits = time_limits();
  vanto_net::http::ClientOptions options;
  options.connect_timeout = limits.http_connect;
  GitBuf ca_path;
  const int rc = git_config_get_path(&ca_path.buf, snap, "http.sslCAInfo");
  // When http.sslCAInfo is absent, extra_roots_pem stays empty; any other lookup failure stops the
  // transport.
  if (rc == 0) {
    auto bundle = read_ca_bundle(ca_path.str());
    if (!bundle) return record_error(net_error(bundle.error()));
    options.extra_roots_pem = std::move(*bundle);
  } else if (rc != GIT_ENOTFOUND) {
    return record_error(net_error("invalid Git HTTPS CA bundle configuration"));
  }
  auto client = vanto_net::http::blocking_client(std::move(options));
  if (!client) return record_error(net_error("could not initialize the Git TLS client"));
  std::vector<CredentialScope> scopes;
  // Scopes are built up front for both the fetch and push URLs, because action later looks up its
  // URL among them by exact text. A URL that is not http(s) adds no scope.
  for (const char* url : {git_remote_url(owner), git_remote_pushurl(owner)}) {
    if (url == nullptr) continue;
    auto scope = build_credential_scope(snap, url);
    if (!scope) return record_error(net_error(scope.error()));
    if (*scope) scopes.push_back(std::move(**scope));
  }
  config->reset();
  return make_smart_transport(out, owner,
                              std::make_unique<HttpSubtransport>(std::move(*client), std::move(scopes), limits), 1);
}

}  // namespace selvane::remote
