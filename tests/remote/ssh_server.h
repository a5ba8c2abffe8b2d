#pragma once
// A real sshd and ssh-agent for transport tests, on 127.0.0.1 with a free
// port, generated keys and its own configuration; stopped with the object.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "process.h"

namespace selvane::test {

struct SshKeys {
  std::string dir;
  // Generates host, ed25519, ECDSA and RSA keys into `dir`.
  explicit SshKeys(std::string folder);
  std::string host_pub() const;                    // "ssh-ed25519 AAAA..."
  std::string pub(const std::string& name) const;  // "ed25519", "ecdsa", "rsa"
  std::string key(const std::string& name) const { return dir + "/id_" + name; }
};

class SshServer {
 public:
  // `authorized` is the authorized_keys file's content.
  SshServer(const SshKeys& keys, const std::string& authorized);
  int port() const { return port_; }
  // What sshd has logged so far (level INFO): connections, disconnects.
  std::string log() const;

 private:
  Process sshd_;
  int port_ = 0;
  std::string log_file_;
};

class SshAgent {
 public:
  // Starts an agent on a socket in `dir` and adds the named keys, in order.
  SshAgent(const SshKeys& keys, const std::string& dir, const std::vector<std::string>& names);
  const std::string& socket() const { return socket_; }

 private:
  Process agent_;
  std::string socket_;
};

}  // namespace selvane::test
