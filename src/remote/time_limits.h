#pragma once
// How long the network layer waits at each blocking step. The values below
// are what users get; tests shorten them so that a test of a silent server
// waits a second, not a minute. The setting is process-wide because libgit2
// creates the transports itself and hands them nothing of ours but the
// per-thread repository context.

#include <chrono>

namespace selvane::remote {

struct TimeLimits {
  using ms = std::chrono::milliseconds;
  ms ssh_connect{30000};        // connection, host key, agent authentication and channel together
  ms ssh_stream{60000};         // each read or write of the Git command's stream
  ms ssh_close{2000};           // the goodbye to the server
  ms local_stream{60000};       // each read or write of a local git-receive-pack
  ms local_finish{60000};       // a local git-receive-pack's hooks after the push
  ms http_operation{180000};    // a whole fetch or push over HTTP(S)
  ms http_request{60000};       // each HTTP request inside it
  ms http_connect{10000};       // the TCP connection and TLS handshake of a request
  ms credential_helpers{5000};  // every credential helper of one request together
  bool operator==(const TimeLimits&) const = default;
};

// The limits in force; the defaults above unless set.
TimeLimits time_limits();
// Replaces the limits for every operation that starts afterwards.
void set_time_limits(const TimeLimits& limits);

// Sets limits for its lifetime and puts the previous ones back.
class ScopedTimeLimits {
 public:
  explicit ScopedTimeLimits(const TimeLimits& limits) : previous_(time_limits()) { set_time_limits(limits); }
  ~ScopedTimeLimits() { set_time_limits(previous_); }
  ScopedTimeLimits(const ScopedTimeLimits&) = delete;
  ScopedTimeLimits& operator=(const ScopedTimeLimits&) = delete;

 private:
  TimeLimits previous_;
};

}  // namespace selvane::remote
