#pragma once
// A desktop accessibility stack of a test's own: a D-Bus session bus and, when
// asked, the AT-SPI bus launcher with accessibility switched on, which starts
// the accessibility bus and (when a tool first asks) the AT-SPI registry. The
// test's assistive tool, tests/window/atspi_client.py, reads and presses
// through it as a screen reader would. Every process the stack started is gone
// with the object; one that outlives it fails the test.

#include <map>
#include <string>

#include "fixture.h"
#include "live_window.h"
#include "process.h"

namespace selvane::test {

class AtSpiSession {
 public:
  explicit AtSpiSession(const XServer& x);
  ~AtSpiSession();
  AtSpiSession(const AtSpiSession&) = delete;
  AtSpiSession& operator=(const AtSpiSession&) = delete;

  // What a program needs in its environment to be on this session.
  std::map<std::string, std::string> env() const;
  // Starts the launcher with accessibility on, and waits until it answers:
  // programs already on the session bus see the accessibility bus appear.
  void start_accessibility();
  // Runs the assistive tool with `args` (already quoted for sh).
  CommandResult tool(const std::string& args) const;

 private:
  std::string env_words() const;
  void end_the_rest();

  const XServer& x_;
  TempDir dir_;
  std::string address_;
  Process bus_, launcher_;
};

}  // namespace selvane::test
