// Every test runs with its own HOME and no system configuration, so that the
// user's Git settings on this machine can change no result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "fixture.h"

int main(int argc, char** argv) {
  selvane::test::isolate_environment();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
