#include "slow_link.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace selvane::test {
namespace {

// Port 0 lets bind choose a free port.
sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  return addr;
}

// send may write only part of the buffer, so this loops until everything is sent. MSG_NOSIGNAL
// makes a closed peer give an error instead of SIGPIPE.
bool send_all(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= sent;
  }
  return true;
}

}  // namespace

SlowLink::SlowLink(int target_port, std::chrono::milliseconds hold) : target_port_(target_port), hold_(hold) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = loopback(0);
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 4) != 0)
    throw std::runtime_error("slow link: cannot listen on 127.0.0.1");
  // Reads back the port the kernel picked; clients connect through port_.
  socklen_t len = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

// Joins before closing, because the thread still polls listener_ until it sees stop_.
SlowLink::~SlowLink() {
  stop_ = true;
  thread_.join();
  ::close(listener_);
}

// One connection at a time is all the tests need.
void SlowLink::serve() {
  while (!stop_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 50) <= 0) continue;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    relay(client);
    ::close(client);
  }
}

void SlowLink::relay(int client) {
  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in target = loopback(target_port_);
  // If the target refuses the connection, relay returns at once and serve closes the client
  // without sending it anything.
  if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    if (server >= 0) ::close(server);
    return;
  }
  pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
  char buffer[65536];
  while (!stop_) {
    if (::poll(ends, 2, 50) <= 0) continue;
    bool open = true;
    for (int from = 0; from < 2 && open; ++from) {
      // Hang-up and error wake recv too; it then returns 0 or -1, which ends the relay.
      if (!(ends[from].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t got = ::recv(ends[from].fd, buffer, sizeof buffer, 0);
      if (got <= 0) {
        open = false;
        break;
      }
      // The hold applies per chunk, not per byte. A chunk of up to 65536 bytes waits `hold` once.
      std::this_thread::sleep_for(hold_);
      // 1 - from picks the other end: data read from the client (0) goes to the server (1), and
      // data from the server goes back to the client.
      open = send_all(ends[1 - from].fd, buffer, got);
    }
    if (!open) break;
  }
  ::close(server);
}

}  // namespace selvane::test
