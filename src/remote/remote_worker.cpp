#include "remote/remote_worker.h"

#include <pthread.h>

#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace selvane::remote {

struct ResultReceiver::Channel {
  std::mutex lock;
  std::deque<RemoteResult> queue;
  bool sender_gone = false;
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
    std::thread worker([sender = Sender(channel), body = std::move(body)]() mutable {
      pthread_setname_np(pthread_self(), "git-remote");
      try {
        Status outcome = body();
        sender.send(outcome ? RemoteResult::success() : RemoteResult::failure(outcome.error().full_text()));
      } catch (...) {
        // Nothing is sent: the UI thread sees the channel close and says the
        // worker stopped unexpectedly.
      }
    });
    worker.detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  return ResultReceiver(std::move(channel));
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
