#pragma once
// A server process for tests (sshd, ssh-agent, lighttpd, git daemon): started
// with its own environment additions, stopped with SIGTERM when the object
// goes, and stopped as well when the test process dies without running its
// destructors, so that a crashed test never leaves a server behind.
//
// A small keeper process sits between the test and the server. It waits on a
// pipe whose only writer is the test; when that end closes (stop(), or the
// test's death) it sends the server SIGTERM and reaps it. A parent-death
// signal alone would not do: it is dropped when the server is a set-group-ID
// program, as ssh-agent is on Debian.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace selvane::test {

class Process {
 public:
  Process() = default;
  // argv[0] is looked up in PATH; `env` adds to or replaces the inherited environment.
  explicit Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});
  Process(Process&& o) noexcept : keeper_(o.keeper_), lifeline_(o.lifeline_) {
    o.keeper_ = -1;
    o.lifeline_ = -1;
  }
  Process& operator=(Process&& o) noexcept {
    stop();
    keeper_ = o.keeper_;
    lifeline_ = o.lifeline_;
    o.keeper_ = -1;
    o.lifeline_ = -1;
    return *this;
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() { stop(); }
  // Ends the server and waits until it is gone.
  void stop();

 private:
  pid_t keeper_ = -1;
  int lifeline_ = -1;  // write end; the keeper reads it
};

}  // namespace selvane::test
