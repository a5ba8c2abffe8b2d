#include "ssh_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "fixture.h"

namespace selvane::test {

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return trimmed(ss.str());
}

void must(const std::string& command) {
  if (run_shell(command + " >/dev/null 2>&1").status != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

SshKeys::SshKeys(std::string folder) : dir(std::move(folder)) {
  must("ssh-keygen -q -t ed25519 -N '' -f " + sh_quote(dir + "/host_key"));
  must("ssh-keygen -q -t ed25519 -N '' -C ed -f " + sh_quote(key("ed25519")));
  must("ssh-keygen -q -t ecdsa -N '' -C ec -f " + sh_quote(key("ecdsa")));
  must("ssh-keygen -q -t rsa -b 2048 -N '' -C rsa -f " + sh_quote(key("rsa")));
}

std::string SshKeys::host_pub() const {
  const std::string line = slurp(dir + "/host_key.pub");
  return line.substr(0, line.rfind(' '));
}

std::string SshKeys::pub(const std::string& name) const { return slurp(key(name) + ".pub"); }

SshServer::SshServer(const SshKeys& keys, const std::string& authorized)
    : port_(free_tcp_port()), log_file_(keys.dir + "/sshd_log_" + std::to_string(port_)) {
  const std::string auth_file = keys.dir + "/authorized_keys_" + std::to_string(port_);
  std::ofstream(auth_file) << authorized;
  const std::string config = keys.dir + "/sshd_config_" + std::to_string(port_);
  std::ofstream(config) << "Port " << port_ << "\nListenAddress 127.0.0.1\nHostKey " << keys.dir << "/host_key\n"
                        << "AuthorizedKeysFile " << auth_file << "\nPasswordAuthentication no\n"
                        << "KbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\nPermitRootLogin yes\n"
                        << "PidFile none\nLogLevel INFO\n";
  ::mkdir("/run/sshd", 0755);  // privilege separation wants it when sshd runs as root
  sshd_ = Process({"/usr/sbin/sshd", "-D", "-E", log_file_, "-f", config});
  if (!wait_for_port(port_)) throw std::runtime_error("sshd did not start");
}

std::string SshServer::log() const {
  std::ifstream in(log_file_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

SshAgent::SshAgent(const SshKeys& keys, const std::string& dir, const std::vector<std::string>& names)
    : socket_(dir + "/agent.sock") {
  agent_ = Process({"ssh-agent", "-D", "-a", socket_});
  for (int i = 0; i < 200 && ::access(socket_.c_str(), F_OK) != 0; ++i) ::usleep(10000);
  for (const auto& n : names) must("SSH_AUTH_SOCK=" + sh_quote(socket_) + " ssh-add -q " + sh_quote(keys.key(n)));
}

}  // namespace selvane::test
