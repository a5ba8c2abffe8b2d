// The control socket's frame request names a path from outside: it writes a
// new regular file there or refuses, and never follows, truncates or waits on
// what is already at the path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "automation/control_request.h"
#include "demo_app.h"
#include "temp_dir.h"
#include "toolkit/headless.h"

using namespace vanto_ui;
namespace fs = std::filesystem;

namespace {

// Copies the file's bytes through the stream buffer; a path that cannot be opened copies nothing,
// so the result is an empty string rather than an error.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every entry under `dir` with its kind and bytes (a link as its target).
std::map<std::string, std::string> listing(const std::string& dir) {
  // A std::map keeps names sorted, so two listings compare equal only when they hold the same
  // names, kinds and contents.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().lexically_relative(dir).string();
    // The link test comes first because the fifo and directory tests follow links; without it a
    // link would be recorded as whatever it points at, and a write through it would go unseen.
    if (e.is_symlink())
      out[name] = "link to " + fs::read_symlink(e.path()).string();
    else if (e.is_fifo())
      out[name] = "fifo";
    else if (e.is_directory())
      out[name] = "dir";
    else
      out[name] = read_all(e.path().string());
  }
  return out;
}

}  // namespace

TEST(FrameRequest, WritesANewFileAndRefusesEveryOtherKindOfPath) {
  // The renderer captures this harness by reference, so every row renders the same 320x200
  // light-themed demo.
  auto harness = headless::FrameHarness::new_with_theme(state::State::create(), std::make_unique<demo::DemoApp>(), 320,
                                                        200, ThemeKind::Light);
  persist::Document document;
  app::ActionRegistry registry;
  // The request reaches the file system only through this function, asking the harness to write a
  // new file and nothing else.
  const FrameRenderer renderer = [&](const std::string& path) {
    return harness.render_png(path, PngTarget::NewFileOnly);
  };
  // Each row sets up <dir>/at, sends one frame request and expects either a written PNG or an
  // error whose text contains `error`.
  const struct {
    const char* kind;
    std::function<void(const std::string& dir)> make;  // what is at <dir>/at beforehand
    bool absolute;
    std::string error;  // empty: a PNG is written
  } rows[] = {
      {"fresh path", [](const std::string&) {}, true, ""},
      {"existing file", [](const std::string& d) { std::ofstream(d + "/at") << "keep"; }, true, "it is a file"},
      {"symbolic link to a file",
       [](const std::string& d) {
         // The target holds "keep", so a write through the link would change the listing.
         std::ofstream(d + "/target") << "keep";
         fs::create_symlink(d + "/target", d + "/at");
       },
       true, "it is a symbolic link"},
      {"dangling symbolic link", [](const std::string& d) { fs::create_symlink(d + "/made", d + "/at"); }, true,
       "it is a symbolic link"},
      // No reader ever comes: a request that opened it would wait for good.
      {"FIFO", [](const std::string& d) { ASSERT_EQ(::mkfifo((d + "/at").c_str(), 0600), 0); }, true, "it is a FIFO"},
      {"directory", [](const std::string& d) { fs::create_directory(d + "/at"); }, true, "it is a directory"},
      {"relative path", [](const std::string&) {}, false, "frame needs an absolute path"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    // A fresh temporary folder per row keeps one row's leftovers out of the next.
    vanto_test::TempDir dir;
    row.make(dir.path.string());
    const auto before = listing(dir.path.string());
    // The relative row sends plain "at", which would resolve against the process's working
    // directory, not the temporary folder.
    const std::string path = row.absolute ? dir.file("at") : "at";
    const std::string answer = answer_control_request(automation_target(harness.app()), document, registry,
                                                      nlohmann::json{{"op", "frame"}, {"path", path}}.dump(), renderer);
    if (row.error.empty()) {
      EXPECT_EQ(answer, R"({"ok":true})");
      const std::string png = read_all(path);
      // Every PNG starts with this eight-byte signature.
      EXPECT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n")) << "not a PNG";
      struct stat st {};
      // lstat does not follow links, so a link left at the path fails the regular-file check.
      ASSERT_EQ(::lstat(path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      // Only the permission bits are compared: owner read and write, nothing for group or others.
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      continue;
    }
    const auto parsed = nlohmann::json::parse(answer);
    EXPECT_EQ(parsed["ok"], false) << answer;
    // A reply without "error" gives an empty string, which cannot contain the expected text, so
    // the row fails.
    EXPECT_NE(parsed.value("error", "").find(row.error), std::string::npos) << answer;
    // A refusal must leave every entry in the folder, including a link's target, exactly as it
    // was.
    EXPECT_EQ(listing(dir.path.string()), before) << "something was changed at or behind the path";
    // Checked on every row, since any row's request could have written a relative "at".
    EXPECT_FALSE(fs::exists("at")) << "a relative path was written in the working directory";
  }
}
