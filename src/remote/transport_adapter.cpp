/*
 * Bridges C++ Subtransport and SubtransportStream objects into libgit2's smart-transport
 * callbacks. make_smart_transport builds a SubtransportAdapter whose C function table libgit2
 * reaches through the embedded parent struct, and sub_action wraps each stream the subtransport
 * opens in a StreamAdapter. Every callback that can throw runs inside guarded, which turns an
 * exception into -1 and keeps it in a per-thread slot for rethrow_pending_exception once libgit2
 * returns. The reinterpret_casts work because each parent struct is the first member of its
 * adapter.
 */
#include "remote/transport_adapter.h"

#include "repo/text.h"

namespace selvane::remote {
namespace {

// Holds only the first exception kept on this thread; later ones are dropped until
// rethrow_pending_exception empties the slot.
thread_local std::exception_ptr t_pending;

struct StreamAdapter;

struct SubtransportAdapter {
  git_smart_subtransport parent{};  // first member: libgit2 holds a pointer to it
  unsigned rpc = 0;
  bool handed_over = false;  // libgit2 owns it once it has it
  // The stream opened most recently; a stateful (rpc 0) transport reuses it for the pack phase,
  // and stream_free clears it so it never names a freed adapter.
  StreamAdapter* last_stream = nullptr;
  std::unique_ptr<Subtransport> transport;
};

struct StreamAdapter {
  // First member, so a pointer to it is the adapter's own address, which the callbacks cast back.
  git_smart_subtransport_stream parent{};
  std::unique_ptr<SubtransportStream> stream;
};

// Runs `body`, turning anything thrown into a kept failure and -1.
template <class Body>
int guarded(Body&& body) {
  try {
    return body();
  } catch (...) {
    keep_pending_exception(std::current_exception());
    // libgit2 still sees an error message; the exception itself waits for
    // rethrow_pending_exception.
    git_error_set_str(GIT_ERROR_NONE, "unexpected failure inside a transport");
    return -1;
  }
}

int stream_read(git_smart_subtransport_stream* s, char* buffer, size_t size, size_t* bytes_read) {
  return guarded([&] {
    auto* a = reinterpret_cast<StreamAdapter*>(s);
    auto n = a->stream->read(buffer, size);
    if (!n) {
      git_error_set_str(GIT_ERROR_NET, n.error().message.c_str());
      // A failed read returns -2 with the stream's message as a network error, leaving bytes_read
      // untouched.
      return -2;
    }
    *bytes_read = *n;
    return 0;
  });
}

int stream_write(git_smart_subtransport_stream* s, const char* data, size_t len) {
  return guarded([&] {
    auto* a = reinterpret_cast<StreamAdapter*>(s);
    size_t done = 0;
    // write may take only part of the data, so this loops: with len 10, a write of 4 then one of 6
    // ends it. A write taking 0 bytes becomes an error, or the loop would never end.
    while (done < len) {
      auto n = a->stream->write(data + done, len - done);
      if (n && *n == 0) n = std::unexpected(StreamError{"stream accepted no bytes"});
      if (!n) {
        git_error_set_str(GIT_ERROR_NET, n.error().message.c_str());
        return -2;
      }
      done += *n;
    }
    return 0;
  });
}

void stream_free(git_smart_subtransport_stream* s) {
  auto* a = reinterpret_cast<StreamAdapter*>(s);
  auto* owner = reinterpret_cast<SubtransportAdapter*>(a->parent.subtransport);
  // Keeps sub_action's reuse path from handing out a stream that is about to be deleted.
  if (owner != nullptr && owner->last_stream == a) owner->last_stream = nullptr;
  delete a;
}

int sub_action(git_smart_subtransport_stream** out, git_smart_subtransport* t, const char* url,
               git_smart_service_t service) {
  return guarded([&] {
    auto* a = reinterpret_cast<SubtransportAdapter*>(t);
    if (url == nullptr || !is_valid_utf8(url)) return -1;
    // For rpc 0, only the upload-pack and receive-pack services reuse the stream; any other
    // service opens a new one. With no stream opened yet, the call fails with -1.
    if (a->rpc == 0 && (service == GIT_SERVICE_UPLOADPACK || service == GIT_SERVICE_RECEIVEPACK)) {
      // A stateful transport continues the exchange on the advertisement's stream.
      if (a->last_stream == nullptr) return -1;
      *out = &a->last_stream->parent;
      return 0;
    }
    auto stream = a->transport->action(url, service);
    if (!stream) return record_error(stream.error());
    auto* sa = new StreamAdapter;
    sa->parent.subtransport = t;
    sa->parent.read = stream_read;
    sa->parent.write = stream_write;
    sa->parent.free = stream_free;
    sa->stream = std::move(*stream);
    // Each new stream replaces last_stream; the earlier adapter is not deleted here and goes only
    // through stream_free.
    a->last_stream = sa;
    *out = &sa->parent;
    return 0;
  });
}

int sub_close(git_smart_subtransport* t) {
  return guarded([&] {
    auto closed = reinterpret_cast<SubtransportAdapter*>(t)->transport->close();
    return closed ? 0 : record_error(closed.error());
  });
}

void sub_free(git_smart_subtransport* t) { delete reinterpret_cast<SubtransportAdapter*>(t); }

int hand_over(git_smart_subtransport** out, git_transport*, void* param) {
  auto* adapter = static_cast<SubtransportAdapter*>(param);
  // Marks the adapter as libgit2's, so make_smart_transport no longer deletes it on failure.
  adapter->handed_over = true;
  *out = &adapter->parent;
  return 0;
}

}  // namespace

int record_error(const TransportError& error) {
  // Any class outside 0..GIT_ERROR_HTTP falls back to GIT_ERROR_NONE; the value returned is the
  // error's own code, -1 by default.
  const int klass = error.klass >= 0 && error.klass <= GIT_ERROR_HTTP ? error.klass : GIT_ERROR_NONE;
  git_error_set_str(klass, error.message.c_str());
  return error.code;
}

void keep_pending_exception(std::exception_ptr e) {
  if (!t_pending) t_pending = std::move(e);
}

void rethrow_pending_exception() {
  if (!t_pending) return;
  // Moving out and clearing first leaves the slot empty, so the next operation on this thread
  // starts without a pending exception.
  std::exception_ptr e = std::move(t_pending);
  t_pending = nullptr;
  std::rethrow_exception(e);
}

int make_smart_transport(git_transport** out, git_remote* owner, std::unique_ptr<Subtransport> subtransport,
                         unsigned rpc) {
  auto* adapter = new SubtransportAdapter;
  adapter->parent.action = sub_action;
  adapter->parent.close = sub_close;
  adapter->parent.free = sub_free;
  adapter->rpc = rpc;
  adapter->transport = std::move(subtransport);
  // libgit2 calls the definition's callback from inside git_transport_smart and
  // owns the adapter from then on.
  git_smart_subtransport_definition definition{hand_over, rpc, adapter};
  const int rc = git_transport_smart(out, owner, &definition);
  // A failure before hand_over ran leaves the adapter with us, so it is deleted here; after
  // hand_over, sub_free deletes it.
  if (rc < 0 && !adapter->handed_over) delete adapter;
  return rc;
}

}  // namespace selvane::remote
