#pragma once
// Selvane's side of libgit2's smart-transport contract: subtransports open
// byte streams per service; the adapters hand them to libgit2 and keep every
// C++ failure on this side of the C boundary.

#include <git2.h>
#include <git2/sys/transport.h>

#include <cstddef>
#include <exception>
#include <expected>
#include <memory>
#include <string>

namespace selvane::remote {

struct TransportError {
  int code = -1;
  int klass = 0;  // libgit2 error class
  std::string message;
};

struct StreamError {
  std::string message;
};

class SubtransportStream {
 public:
  virtual ~SubtransportStream() = default;
  // Up to `size` bytes; 0 at the end of the stream.
  virtual std::expected<size_t, StreamError> read(char* buffer, size_t size) = 0;
  // Accepts some or all of the bytes; returns how many.
  virtual std::expected<size_t, StreamError> write(const char* data, size_t size) = 0;
  virtual std::expected<void, StreamError> flush() { return {}; }
};

class Subtransport {
 public:
  virtual ~Subtransport() = default;
  virtual std::expected<std::unique_ptr<SubtransportStream>, TransportError> action(const std::string& url,
                                                                                    git_smart_service_t service) = 0;
  virtual std::expected<void, TransportError> close() = 0;
};

// Wraps `subtransport` in libgit2's smart transport for `owner`. `rpc` is 1 for
// stateless (HTTP) and 0 for one stream per phase (SSH).
int make_smart_transport(git_transport** out, git_remote* owner, std::unique_ptr<Subtransport> subtransport,
                         unsigned rpc);

// Records an error with libgit2 (class 0 when the class is not one of
// libgit2's) and returns its code.
int record_error(const TransportError& error);

// A failure thrown inside a transport callback is kept here and raised again
// once the libgit2 call that reached the callback has returned.
void keep_pending_exception(std::exception_ptr e);
void rethrow_pending_exception();

}  // namespace selvane::remote
