#include "remote/remote_worker.h"

#include <pthread.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "remote/cancellation.h"
#include "remote/remote_ops.h"

namespace selvane::remote {

struct ResultReceiver::Channel {
  std::mutex lock;
  std::deque<RemoteResult> queue;
  bool sender_gone = false;
  std::atomic<bool> cancel{false};
};

// The last receiver to go asks the operation to stop and waits for the thread:
// a worker left running at exit would use libgit2 and the process's statics
// while they are being torn down.
struct ResultReceiver::Worker {
  std::shared_ptr<Channel> channel;
  std::thread thread;
  ~Worker() {
    channel->cancel.store(true);
    if (thread.joinable()) thread.join();
  }
};

ResultReceiver::Polled ResultReceiver::try_receive() {
  std::lock_guard guard(channel_->lock);
  if (!channel_->queue.empty()) {
    Polled p{State::Ready, std::move(channel_->queue.front())};
    channel_->queue.pop_front();
    return p;
  }
  return {channel_->sender_gone ? State::Closed : State::Empty, std::nullopt};
}

namespace {

// The sending end: closes the channel when the worker lets go of it, whether
// or not it sent anything.
class Sender {
 public:
  explicit Sender(std::shared_ptr<ResultReceiver::Channel> c) : channel_(std::move(c)) {}
  Sender(Sender&&) = default;
  ~Sender() {
    if (!channel_) return;
    std::lock_guard guard(channel_->lock);
    channel_->sender_gone = true;
  }
  void send(RemoteResult result) {
    std::lock_guard guard(channel_->lock);
    channel_->queue.push_back(std::move(result));
  }

 private:
  std::shared_ptr<ResultReceiver::Channel> channel_;
};

}  // namespace

std::expected<ResultReceiver, std::string> spawn_worker(WorkerBody body) {
  auto channel = std::make_shared<ResultReceiver::Channel>();
  try {
    auto worker = std::make_shared<ResultReceiver::Worker>();
    worker->channel = channel;
    worker->thread = std::thread([sender = Sender(channel), body = std::move(body), flag = &channel->cancel]() mutable {
      pthread_setname_np(pthread_self(), "git-remote");
      const CancellationScope cancellation(flag);
      try {
        Status outcome = body();
        sender.send(outcome ? RemoteResult::success() : RemoteResult::failure(outcome.error().full_text()));
      } catch (...) {
        // Nothing is sent: the UI thread sees the channel close and says the
        // worker stopped unexpectedly.
      }
    });
    return ResultReceiver(std::move(channel), std::move(worker));
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
}

WorkerBody operation_body(std::string path, RemoteKind kind, std::optional<std::string> remote) {
  return [path = std::move(path), kind, remote = std::move(remote)]() -> Status {
    switch (kind) {
      case RemoteKind::Fetch: return run_fetch(path, remote);
      case RemoteKind::Pull: return run_pull(path, remote);
      case RemoteKind::Push: return run_push(path, remote);
    }
    return {};
  };
}

}  // namespace selvane::remote
