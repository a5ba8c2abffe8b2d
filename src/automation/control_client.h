#pragma once
// `selvane --ctl SOCKET JSON`: the command-line client of a window's control
// socket.

#include <chrono>
#include <string>

namespace vanto_ui {

inline constexpr std::chrono::milliseconds kControlClientTimeout{10'000};

// Sends one request and prints the answer line; the exit status. Connecting,
// sending and waiting for the answer together take at most `timeout`: a
// window that does not answer by then is reported on standard error.
int control_client(const std::string& socket_path, const std::string& request,
                   std::chrono::milliseconds timeout = kControlClientTimeout);

}  // namespace vanto_ui
