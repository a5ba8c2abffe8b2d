#pragma once
// A private D-Bus session bus for a test (dbus-daemon with a configuration of
// its own, so nothing is activated from the machine's service files) and a
// stand-in settings portal on it; each is stopped with its object.

#include <string>

#include "fixture.h"
#include "process.h"

namespace selvane::test {

class SessionBus {
 public:
  SessionBus();
  // The address to put in DBUS_SESSION_BUS_ADDRESS; empty if the bus did not start.
  const std::string& address() const { return address_; }
  // A folder whose "bus" is the bus's socket, as $XDG_RUNTIME_DIR/bus is the
  // user's bus on a systemd desktop.
  const std::string& runtime_dir() const { return dir_.path(); }

 private:
  TempDir dir_;
  Process daemon_;
  std::string address_;
};

class FakeSettingsPortal {
 public:
  // `behaviour` as fake_settings_portal.cpp describes it: "current 1",
  // "old 2", "silent". Returns once the portal's name is on the bus.
  FakeSettingsPortal(const SessionBus& bus, const std::string& behaviour);

 private:
  TempDir dir_;
  Process process_;
};

}  // namespace selvane::test
