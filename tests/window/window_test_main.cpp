// Real-window tests run with their own HOME and no system Git configuration.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fixture.h"

int main(int argc, char** argv) {
  static selvane::test::TempDir home;
  ::setenv("HOME", home.path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home.path() + "/.config").c_str(), 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  ::setenv("LC_ALL", "C.UTF-8", 1);
  for (const char* v : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "SELVANE_SAMPLE", "SELVANE_SCREEN",
                        "SELVANE_SPLIT", "SELVANE_FLAP_OPEN", "QT_SCALE_FACTOR"})
    ::unsetenv(v);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
