// The launcher's reading of the process arguments, on values alone.
#include <gtest/gtest.h>

#include "host/launch.h"

using namespace vanto_ui;

TEST(Launch, Arguments) {
  // Each extra flag takes the following argument as its value.
  const std::vector<std::string> extra = {"--stage-commit", "--shots-narrow"};
  auto a = launch::parse_args(
      {"--screenshot", "history", "--size", "680x860", "--theme", "dark", "--stage-commit", "msg with spaces", "stray"},
      extra);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->screenshot, "history");
  EXPECT_EQ(a->size, (std::pair<uint32_t, uint32_t>{680, 860}));
  EXPECT_EQ(launch::shot_theme(*a), ThemeKind::Dark);
  EXPECT_EQ(a->value("--stage-commit"), "msg with spaces");
  // Known but not given, so it has no value.
  EXPECT_EQ(a->value("--shots-narrow"), std::nullopt);
  // An argument that is neither a flag nor a flag's value ends up in rest.
  EXPECT_EQ(a->rest, std::vector<std::string>{"stray"});
  EXPECT_FALSE(a->then_window.has_value());

  const struct {
    std::vector<std::string> args;
    const char* error;
  } bad[] = {
      {{"--size", "wide"}, "--size takes WIDTHxHEIGHT, not wide"},
      {{"--size", "0x10"}, "--size takes WIDTHxHEIGHT, not 0x10"},
      {{"--theme", "blue"}, "--theme takes light or dark, not blue"},
      {{"--stage-commit"}, "--stage-commit needs a value"},
  };
  for (const auto& b : bad) {
    auto r = launch::parse_args(b.args, extra);
    ASSERT_FALSE(r);
    // The message must match exactly.
    EXPECT_EQ(r.error(), b.error);
  }
}
