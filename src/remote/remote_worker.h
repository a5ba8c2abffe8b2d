#pragma once
// The remote worker: one thread named "git-remote" per operation, which
// sends exactly one result back over a channel that the UI thread polls
// without blocking. Letting go of the receiver cancels the operation and
// joins the thread.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "remote/remote_kind.h"
#include "repo/op_error.h"

namespace selvane::remote {

struct RemoteResult {
  bool ok = true;
  std::string text;  // the failure: the error and its causes joined by ": "
  static RemoteResult success() { return {}; }
  static RemoteResult failure(std::string text) { return {false, std::move(text)}; }
  bool operator==(const RemoteResult&) const = default;
};

// The receiving end. A worker that ends without sending closes the channel.
class ResultReceiver {
 public:
  enum class State { Empty, Ready, Closed };
  struct Polled {
    State state = State::Empty;
    std::optional<RemoteResult> result;
  };
  Polled try_receive();

  struct Channel;
  struct Worker;
  ResultReceiver(std::shared_ptr<Channel> channel, std::shared_ptr<Worker> worker)
      : channel_(std::move(channel)), worker_(std::move(worker)) {}

 private:
  std::shared_ptr<Channel> channel_;
  std::shared_ptr<Worker> worker_;
};

// What the worker runs; tests substitute their own.
using WorkerBody = std::function<Status()>;

// Starts the worker thread; fails with the system's reason when the thread
// cannot be started.
std::expected<ResultReceiver, std::string> spawn_worker(WorkerBody body);
// The body for an operation of `kind` on the repository at `path`.
WorkerBody operation_body(std::string path, RemoteKind kind, std::optional<std::string> remote);

}  // namespace selvane::remote
