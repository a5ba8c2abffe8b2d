// The launcher as a user meets it: the demo program run with real arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

struct RunResult {
  int status;
  std::string out;
};

RunResult run(const std::string& command) {
  RunResult r{0, {}};
  // Appending 2>&1 puts the program's error messages into out, where the tests compare them
  // exactly.
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = ::pclose(p);
  // The program's exit code, or -1 when it did not exit normally, for example when killed by a
  // signal.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// DEMO_WINDOW names the demo program to run.
const std::string kDemo = DEMO_WINDOW;

// Width and height from a PNG's header.
std::pair<uint32_t, uint32_t> png_size(const std::string& path) {
  // A PNG opens with its 8-byte signature and the IHDR chunk's length and type, so width is at
  // byte 16 and height at byte 20.
  std::ifstream in(path, std::ios::binary);
  unsigned char h[24] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  // Reads four bytes big-endian: 00 00 01 2C gives 300.
  auto be = [&](int at) {
    return uint32_t(h[at]) << 24 | uint32_t(h[at + 1]) << 16 | uint32_t(h[at + 2]) << 8 | h[at + 3];
  };
  return {be(16), be(20)};
}

}  // namespace

TEST(Launcher, ScreenshotRendersHeadlessAtTheAskedSize) {
  // The file is removed before the run, so a leftover file cannot pass the test, and again after
  // it.
  const auto out = std::filesystem::temp_directory_path() / "vanto-launcher-shot.png";
  std::filesystem::remove(out);
  // Removing both display variables forces the screenshot to render without a display.
  const RunResult r = run("env -u DISPLAY -u WAYLAND_DISPLAY " + kDemo + " --screenshot demo --out " + out.string() +
                          " --size 300x200 --theme dark");
  EXPECT_EQ(r.status, 0) << r.out;
  ASSERT_TRUE(std::filesystem::exists(out));
  EXPECT_EQ(png_size(out.string()), (std::pair<uint32_t, uint32_t>{300, 200}));
  std::filesystem::remove(out);
}

// Every message starts "selvane: ", the demo's program name; argument errors exit 2 and failures
// after the arguments are read exit 1.
TEST(Launcher, ErrorsAndRefusals) {
  const struct {
    const char* args;
    int status;
    const char* message;
  } cases[] = {
      {"--size wide", 2, "selvane: --size takes WIDTHxHEIGHT, not wide\n"},
      {"--refuse 'not today'", 2, "selvane: not today\n"},
      {"--screenshot nope", 2, "selvane: unknown screenshot nope\n"},
      {"--screenshot demo --out /nonexistent-dir/x.png", 1, "selvane: cannot write PNG /nonexistent-dir/x.png\n"},
      {"--ctl /nonexistent/s.sock '{}' --ctl-timeout soon", 2,
       "selvane: --ctl-timeout takes a number of seconds, not soon\n"},
      {"--ctl /nonexistent/s.sock '{}'", 1,
       "selvane: cannot connect to /nonexistent/s.sock: No such file or directory\n"},
      {"", 1, "selvane: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); cannot open a window\n"},
  };
  for (const auto& c : cases) {
    // QT_LOGGING_RULES='*=false' silences Qt's logging, so the output holds only the launcher's
    // message.
    const RunResult r = run("env -u DISPLAY -u WAYLAND_DISPLAY QT_LOGGING_RULES='*=false' " + kDemo + " " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.out, c.message) << c.args;
  }
}
