// Real-window tests run with their own HOME and no system Git configuration.
#include <gtest/gtest.h>

#include "fixture.h"

int main(int argc, char** argv) {
  selvane::test::isolate_environment();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
