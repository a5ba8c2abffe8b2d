#include "atspi_session.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

namespace selvane::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kLauncher = "/usr/libexec/at-spi-bus-launcher";
constexpr const char* kPython = "/usr/bin/python3";
// Every process of the session carries this variable, inherited down to the
// ones that D-Bus activation starts: how the stragglers are found at the end.
constexpr const char* kMark = "SELVANE_ATSPI_SESSION";

// The processes whose environment holds `entry`.
std::vector<pid_t> marked(const std::string& entry) {
  std::vector<pid_t> out;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "environ", std::ios::binary);
    const std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    while (at < env.size()) {
      const size_t end = env.find('\0', at);
      if (env.compare(at, (end == std::string::npos ? env.size() : end) - at, entry) == 0) {
        out.push_back(std::stoi(name));
        break;
      }
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  return out;
}

bool wait_until(double seconds, const std::function<bool()>& done) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

}  // namespace

AtSpiSession::AtSpiSession(const XServer& x) : x_(x) {
  if (::access(kLauncher, X_OK) != 0) ADD_FAILURE() << kLauncher << " is missing (package at-spi2-core)";
  if (run_shell(std::string(kPython) + " -c 'import pyatspi' 2>/dev/null").status != 0)
    ADD_FAILURE() << "python3 cannot import pyatspi (package python3-pyatspi)";
  const std::string socket = dir_.path() + "/bus";
  address_ = "unix:path=" + socket;
  std::filesystem::create_directories(dir_.path() + "/run");
  std::filesystem::permissions(dir_.path() + "/run", std::filesystem::perms::owner_all);
  bus_ = Process({"dbus-daemon", "--session", "--nofork", "--nosyslog", "--address=" + address_}, env());
  const bool up = wait_until(10, [&] {
    return std::filesystem::exists(socket) &&
           run_shell(env_words() + " dbus-send --session --dest=org.freedesktop.DBus / org.freedesktop.DBus.Peer.Ping")
                   .status == 0;
  });
  if (!up) ADD_FAILURE() << "the session bus never answered (is dbus-daemon installed? package dbus)";
}

AtSpiSession::~AtSpiSession() {
  launcher_.stop();
  bus_.stop();
  end_the_rest();
}

void AtSpiSession::end_the_rest() {
  const std::string entry = std::string(kMark) + "=" + dir_.path();
  // The accessibility bus ends with its launcher and the registry with its
  // bus; give them a moment to see that before ending them here.
  if (wait_until(5, [&] { return marked(entry).empty(); })) return;
  for (const pid_t pid : marked(entry)) ::kill(pid, SIGTERM);
  if (wait_until(5, [&] { return marked(entry).empty(); })) return;
  for (const pid_t pid : marked(entry)) {
    ADD_FAILURE() << "process " << pid << " of the accessibility session outlived SIGTERM";
    ::kill(pid, SIGKILL);
  }
}

std::map<std::string, std::string> AtSpiSession::env() const {
  return {{"DBUS_SESSION_BUS_ADDRESS", address_}, {kMark, dir_.path()}};
}

std::string AtSpiSession::env_words() const {
  std::string words = "env";
  for (const auto& [k, v] : env()) words += " " + k + "=" + sh_quote(v);
  // A home, runtime folder and settings of the session's own: the launcher
  // keeps its bus socket there and writes no settings anywhere.
  words += " HOME=" + sh_quote(dir_.path()) + " XDG_RUNTIME_DIR=" + sh_quote(dir_.path() + "/run") +
           " GSETTINGS_BACKEND=memory DISPLAY=" + sh_quote(x_.display_name());
  return words;
}

void AtSpiSession::start_accessibility() {
  auto launcher_env = env();
  launcher_env.insert({{"HOME", dir_.path()},
                       {"XDG_RUNTIME_DIR", dir_.path() + "/run"},
                       {"GSETTINGS_BACKEND", "memory"},
                       {"DISPLAY", x_.display_name()}});
  // --a11y=1 is what the desktop's accessibility switch sets: toolkits read
  // it to decide whether to serve the accessibility bus.
  launcher_ = Process({kLauncher, "--launch-immediately", "--a11y=1"}, launcher_env);
  // Asked of the bus, not of the launcher: a call to org.a11y.Bus before the
  // launcher owns the name would have the bus start a second one.
  const bool up = wait_until(10, [&] {
    return run_shell(env_words() +
                     " dbus-send --session --print-reply --dest=org.freedesktop.DBus / "
                     "org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus")
               .out.find("boolean true") != std::string::npos;
  });
  if (!up) ADD_FAILURE() << "the AT-SPI bus launcher never answered";
}

CommandResult AtSpiSession::tool(const std::string& args) const {
  return run_shell(env_words() + " " + kPython + " " + sh_quote(ATSPI_CLIENT) + " " + args);
}

}  // namespace selvane::test
