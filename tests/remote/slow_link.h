#pragma once
// A TCP relay on 127.0.0.1 that holds every chunk it passes on for a fixed
// time before forwarding it, in both directions: a slow link in front of a
// real server, so that a conversation of many round trips takes long while
// each single exchange stays short.

#include <atomic>
#include <chrono>
#include <thread>

namespace selvane::test {

class SlowLink {
 public:
  // Relays connections on port() to 127.0.0.1:`target_port`.
  SlowLink(int target_port, std::chrono::milliseconds hold);
  ~SlowLink();
  SlowLink(const SlowLink&) = delete;
  SlowLink& operator=(const SlowLink&) = delete;
  int port() const { return port_; }

 private:
  void serve();
  void relay(int client);

  int listener_ = -1;
  int port_ = 0;
  int target_port_;
  std::chrono::milliseconds hold_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace selvane::test
