/*
 * Makes blocking HTTP requests with libcurl's multi interface, driven entirely on the calling
 * thread. blocking_client parses any extra PEM roots once and gives them to a CurlClient that owns
 * them; each send builds a CurlResponse, which configures one easy handle on its own multi handle
 * and pumps until the response headers are in or the transfer has ended. The body is then pulled
 * through read, which pumps further and copies out of a buffer filled by on_body. When that buffer
 * holds kBufferLimit unread bytes the transfer pauses, and read resumes it once the buffer is
 * drained.
 */
#include "runtime/http_client.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace vanto_net::http {
namespace {

using clock = std::chrono::steady_clock;
// Body bytes held before the transfer is paused for the reader to catch up.
constexpr size_t kBufferLimit = 1 << 20;

// curl_global_init must not race other threads, and call_once runs it once for all clients.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Returns each certificate read before the first failure; ok stays true only when reading stopped
// at "no start line", which is how the PEM reader reports the end of input. For two good
// certificates followed by a damaged block, both come back and ok is false; the caller frees them
// either way.
std::vector<X509*> parse_pem(const std::string& pem, bool& ok) {
  std::vector<X509*> certs;
  ok = true;
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  while (true) {
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    if (cert == nullptr) break;
    certs.push_back(cert);
  }
  // Anything left that is not the clean end of the input is a parse error.
  const unsigned long err = ERR_peek_last_error();
  if (err != 0 && !(ERR_GET_LIB(err) == ERR_LIB_PEM && ERR_GET_REASON(err) == PEM_R_NO_START_LINE)) ok = false;
  // Cleared so these queued errors are not picked up by later OpenSSL calls on this thread, such
  // as curl's TLS handshake.
  ERR_clear_error();
  BIO_free(bio);
  return certs;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

class CurlResponse : public Response {
 public:
  CurlResponse() : multi_(curl_multi_init()), easy_(curl_easy_init()) {}
  // The easy handle leaves the multi handle before either is cleaned up.
  ~CurlResponse() override {
    if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
    if (header_list_) {
      // Header lines may carry credentials (Authorization): wiped before
      // they go back to the allocator.
      for (curl_slist* item = header_list_; item != nullptr; item = item->next)
        if (item->data != nullptr) OPENSSL_cleanse(item->data, std::strlen(item->data));
      curl_slist_free_all(header_list_);
    }
  }

  std::expected<void, Error> start(const Request& r, const ClientOptions& o, const std::vector<X509*>* roots) {
    deadline_ = clock::now() + r.timeout;
    // Kept in the response because CURLOPT_POSTFIELDS only stores the pointer, so the bytes must
    // live as long as the transfer.
    body_ = r.body;
    curl_easy_setopt(easy_, CURLOPT_URL, r.url.c_str());
    // Without signals, curl's timeouts do not disturb other threads.
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    // Redirects are not followed: a 3xx comes back as the response.
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, o.user_agent.c_str());
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connect_timeout.count()));
    // At least 1 ms, since 0 means no timeout to curl; a zero timeout thus fails fast instead of
    // running unbounded.
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(r.timeout.count(), 1)));
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    // The empty string accepts every encoding curl supports and has curl decode it, so read
    // returns decoded bytes.
    curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "");
    // The callback adds these roots to the store curl already uses, on top of the default ones.
    if (roots != nullptr && !roots->empty()) {
      curl_easy_setopt(easy_, CURLOPT_SSL_CTX_FUNCTION, add_roots);
      curl_easy_setopt(easy_, CURLOPT_SSL_CTX_DATA, const_cast<std::vector<X509*>*>(roots));
    }
    for (const auto& [k, v] : r.headers) {
      std::string line;
      line.reserve(k.size() + 2 + v.size());
      line.append(k).append(": ").append(v);
      // curl_slist_append keeps its own copy, so the local line can be wiped at once.
      header_list_ = curl_slist_append(header_list_, line.c_str());
      OPENSSL_cleanse(line.data(), line.size());
    }
    // "Expect:" with no value stops curl from adding its own Expect header for a POST body,
    // avoiding the wait for 100 Continue.
    header_list_ = curl_slist_append(header_list_, "Expect:");
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, header_list_);
    if (r.method == "POST") {
      curl_easy_setopt(easy_, CURLOPT_POST, 1L);
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body_.data());
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
    }
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
    curl_multi_add_handle(multi_, easy_);
    while (!headers_done_ && !done_) pump();
    // Only a failure before the headers are complete is an error here; a later one is reported by
    // read.
    if (done_ && result_ != CURLE_OK && !headers_done_) return std::unexpected(classify());
    return {};
  }

  int status() const override { return status_; }

  std::vector<std::string> header_values(const std::string& name) const override {
    std::vector<std::string> out;
    for (const auto& [k, v] : headers_)
      if (iequals(k, name)) out.push_back(v);
    return out;
  }

  std::expected<size_t, Error> read(char* buffer, size_t size) override {
    if (size == 0) return 0;
    // A paused transfer is resumed here, since nothing else resumes it, and pumped until bytes are
    // buffered or it ends.
    while (pos_ == buffer_.size() && !done_) {
      if (paused_) {
        paused_ = false;
        curl_easy_pause(easy_, CURLPAUSE_CONT);
      }
      pump();
    }
    // Nothing left after the end: 0 marks the end of the body on success, otherwise the failure is
    // classified.
    if (pos_ == buffer_.size()) {
      if (result_ != CURLE_OK) return std::unexpected(classify());
      return 0;
    }
    const size_t n = std::min(size, buffer_.size() - pos_);
    std::memcpy(buffer, buffer_.data() + pos_, n);
    pos_ += n;
    // Emptied once fully read, so the buffer does not grow across the body and on_body's unread
    // count stays right.
    if (pos_ == buffer_.size()) {
      buffer_.clear();
      pos_ = 0;
    }
    return n;
  }

 private:
  // One round of transfer work, recording when the transfer is done. It then waits up to 100 ms
  // only where waiting helps: before the headers unless paused, or afterwards when the reader has
  // nothing buffered; a paused transfer with bytes still unread returns at once so read can hand
  // them out.
  void pump() {
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        done_ = true;
        result_ = msg->data.result;
      }
    }
    if (!done_ && !headers_done_ && !paused_)
      curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
    else if (!done_ && pos_ == buffer_.size())
      curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
  }

  Error classify() const {
    switch (result_) {
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CERTPROBLEM:
      // The text is curl's detailed error buffer when filled, otherwise the generic message for
      // the code.
      case CURLE_SSL_CACERT_BADFILE: return {Error::Certificate, error_[0] ? error_ : curl_easy_strerror(result_)};
      case CURLE_OPERATION_TIMEDOUT: return {Error::Timeout, error_[0] ? error_ : curl_easy_strerror(result_)};
      default: return {Error::Other, error_[0] ? error_ : curl_easy_strerror(result_)};
    }
  }

  static size_t on_body(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<CurlResponse*>(self_ptr);
    const size_t n = size * count;
    // Returning CURL_WRITEFUNC_PAUSE makes curl keep this chunk and deliver it again after
    // resuming, so no bytes are lost; unread data can reach kBufferLimit plus one chunk.
    if (self->buffer_.size() - self->pos_ >= kBufferLimit) {
      self->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    // The first body bytes also count as the end of the headers.
    self->headers_done_ = true;
    self->buffer_.append(data, n);
    return n;
  }

  static size_t on_header(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<CurlResponse*>(self_ptr);
    std::string_view line(data, size * count);
    while (line.ends_with('\n') || line.ends_with('\r')) line.remove_suffix(1);
    // A status line starts a fresh header block, dropping headers of an earlier interim response.
    if (line.starts_with("HTTP/")) {
      self->headers_.clear();  // a new response (after 100 Continue, say)
      const auto sp = line.find(' ');
      // The three characters after the first space: "HTTP/1.1 404 Not Found" gives 404, "HTTP/2
      // 200" gives 200.
      self->status_ = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
      self->headers_done_ = false;
    } else if (line.empty()) {
      // Only a final status (200 or more) ends the wait in start, so the blank line after a 1xx
      // block does not.
      if (self->status_ >= 200) self->headers_done_ = true;
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (value.starts_with(' ') || value.starts_with('\t')) value.remove_prefix(1);
      // Repeated names stay separate entries, returned in order by header_values; only leading
      // blanks are trimmed from the value.
      self->headers_.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return size * count;
  }

  // Runs for each new TLS context curl sets up, adding the client's roots to its certificate
  // store.
  static CURLcode add_roots(CURL*, void* ssl_ctx, void* roots_ptr) {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    for (X509* cert : *static_cast<std::vector<X509*>*>(roots_ptr)) X509_STORE_add_cert(store, cert);
    ERR_clear_error();  // a root already present is not a failure
    return CURLE_OK;
  }

  CURLM* multi_;
  CURL* easy_;
  curl_slist* header_list_ = nullptr;
  std::string body_;
  std::string buffer_;
  size_t pos_ = 0;
  bool paused_ = false, done_ = false, headers_done_ = false;
  CURLcode result_ = CURLE_OK;
  int status_ = 0;
  std::vector<std::pair<std::string, std::string>> headers_;
  clock::time_point deadline_;
  char error_[CURL_ERROR_SIZE] = {0};
};

class CurlClient : public Client {
 public:
  CurlClient(ClientOptions o, std::vector<X509*> roots) : options_(std::move(o)), roots_(std::move(roots)) {}
  ~CurlClient() override {
    // Every response points at roots_ for its TLS callback, so these are freed only with the
    // client.
    for (X509* c : roots_) X509_free(c);
  }
  std::expected<std::unique_ptr<Response>, Error> send(const Request& request) override {
    auto response = std::make_unique<CurlResponse>();
    // A response that failed before its headers is destroyed here, with its curl handles.
    if (auto started = response->start(request, options_, &roots_); !started) return std::unexpected(started.error());
    return response;
  }

 private:
  ClientOptions options_;
  std::vector<X509*> roots_;
};

}  // namespace

int count_pem_certificates(const std::string& pem) {
  bool ok = true;
  auto certs = parse_pem(pem, ok);
  // -1 for a malformed bundle, otherwise the number of certificates read.
  const int n = ok ? static_cast<int>(certs.size()) : -1;
  for (X509* c : certs) X509_free(c);
  return n;
}

std::expected<std::shared_ptr<Client>, std::string> blocking_client(ClientOptions options) {
  global_init();
  std::vector<X509*> roots;
  if (!options.extra_roots_pem.empty()) {
    bool ok = true;
    roots = parse_pem(options.extra_roots_pem, ok);
    // A bad bundle fails the whole client, after freeing what had been parsed.
    if (!ok) {
      for (X509* c : roots) X509_free(c);
      return std::unexpected("invalid PEM bundle");
    }
  }
  return std::make_shared<CurlClient>(std::move(options), std::move(roots));
}

std::string library_version() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  // "?" when curl reports no version; the TLS library's version follows in parentheses when curl
  // reports one.
  std::string out = std::string("libcurl ") + (info && info->version ? info->version : "?");
  if (info && info->ssl_version) out += std::string(" (") + info->ssl_version + ")";
  return out;
}

}  // namespace vanto_net::http
