// Tests run with their own HOME, no system Git configuration, English texts.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/messages.h"
#include "fixture.h"

int main(int argc, char** argv) {
  selvane::test::isolate_environment();
  if (!vanto_ui::i18n::I18nManager::install_system(selvane::app::message_bundles())) return 1;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
