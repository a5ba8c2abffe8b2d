// Every test runs with its own HOME and no system configuration, so that the
// user's Git settings on this machine can change no result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "fixture.h"

int main(int argc, char** argv) {
  static selvane::test::TempDir home;
  ::setenv("HOME", home.path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home.path() + "/.config").c_str(), 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  ::unsetenv("GIT_DIR");
  ::unsetenv("GIT_WORK_TREE");
  ::unsetenv("GIT_INDEX_FILE");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
