#include "process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace selvane::test {

Process::Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  // Everything the children need is built before fork: after it only
  // async-signal-safe calls are allowed (the test may have threads).
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    if (!env.count(entry.substr(0, entry.find('=')))) env_strings.push_back(entry);
  }
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  keeper_ = ::fork();
  if (keeper_ < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return;
  }
  if (keeper_ == 0) {
    // The keeper holds nothing but the read end, so no other keeper keeps
    // another test object's pipe open.
    const int watch = pipe_fds[0];
    if (watch > 3) ::close_range(3, static_cast<unsigned>(watch) - 1, 0);
    ::close_range(static_cast<unsigned>(watch) + 1, ~0U, 0);
    const pid_t server = ::fork();
    if (server == 0) {
      ::execvpe(args[0], args.data(), envp.data());
      ::_exit(127);
    }
    char byte;
    while (::read(watch, &byte, 1) < 0 && errno == EINTR) {
    }  // returns at end of file: the test closed its end or died
    if (server > 0) {
      ::kill(server, SIGTERM);
      ::waitpid(server, nullptr, 0);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[0]);
  lifeline_ = pipe_fds[1];
}

void Process::stop() {
  if (lifeline_ >= 0) ::close(lifeline_);
  lifeline_ = -1;
  if (keeper_ > 0) ::waitpid(keeper_, nullptr, 0);
  keeper_ = -1;
}

}  // namespace selvane::test
