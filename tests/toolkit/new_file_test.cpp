// A new file is written whole or not at all: a write that fails part-way
// leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "temp_dir.h"
#include "toolkit/new_file.h"

using namespace vanto_ui;
namespace fs = std::filesystem;

TEST(NewFile, APartlyWrittenFileIsRemoved) {
  vanto_test::TempDir dir;
  const std::string path = dir.file("big");
  // A file size limit makes the second write fail after the first wrote part.
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto written = write_new_file(path, std::string(100000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "cannot write " + path + ": File too large");
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::is_empty(dir.path));
}
