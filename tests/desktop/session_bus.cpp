#include "session_bus.h"

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace selvane::test {

namespace {

// Waits up to ten seconds for the file at `path` to exist with a text that
// `done` accepts; that text, or none.
std::optional<std::string> wait_for_file(const std::string& path, bool (*done)(const std::string&)) {
  // A steady clock keeps the deadline clear of wall-clock changes; polling every 20 ms gives
  // roughly 500 tries.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    // A missing file, or text that `done` rejects, means another sleep and another try.
    if (std::ifstream in(path); in) {
      std::stringstream text;
      text << in.rdbuf();
      if (done(text.str())) return text.str();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

}  // namespace

SessionBus::SessionBus() {
  const std::string config = dir_.path() + "/bus.conf";
  // The daemon listens on a socket named "bus" in the folder and allows any message, eavesdropping
  // and owning any name.
  std::ofstream(config) << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" << dir_.path()
                        << R"(/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
  const std::string file = dir_.path() + "/address";
  // The shell sends file descriptor 3 to the address file, then exec replaces itself with the
  // daemon, so the Process held is the daemon.
  daemon_ = Process(
      {"sh", "-c",
       "exec dbus-daemon --nofork --config-file=" + sh_quote(config) + " --print-address=3 3>" + sh_quote(file)});
  // The daemon writes its address as one line once it listens.
  address_ = trimmed(wait_for_file(file, [](const std::string& text) { return text.ends_with('\n'); }).value_or(""));
  if (address_.empty()) ADD_FAILURE() << "dbus-daemon did not start (is the dbus-daemon package installed?)";
}

FakeSettingsPortal::FakeSettingsPortal(const SessionBus& bus, const std::string& behaviour) {
  const std::string ready = dir_.path() + "/ready";
  process_ = Process({FAKE_SETTINGS_PORTAL, bus.address(), behaviour, ready});
  // The portal creates the ready file only after registering its name, so the file existing is
  // enough.
  if (!wait_for_file(ready, [](const std::string&) { return true; }))
    ADD_FAILURE() << "the fake settings portal did not come up";
}

}  // namespace selvane::test
