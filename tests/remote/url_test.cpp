// The shared reader of scheme://… remote addresses, on git's cases.
#include <gtest/gtest.h>

#include "remote/url.h"

using namespace selvane::remote;

namespace {

TEST(Url, SplitsEveryPart) {
  using S = std::optional<std::string>;
  using P = std::optional<uint16_t>;
  const struct {
    const char* text;
    UrlParts expected;
  } cases[] = {
      {"https://example.com/team/r.git", {"https", {}, {}, "example.com", {}, "/team/r.git", ""}},
      {"HTTPS://Example.com", {"https", {}, {}, "Example.com", {}, "", ""}},
      {"ssh://git@host:2222/~/r.git", {"ssh", S("git"), {}, "host", P(2222), "/~/r.git", ""}},
      {"http://ada:pw@h:8080/x", {"http", S("ada"), S("pw"), "h", P(8080), "/x", ""}},
      {"http://ada:@h/x", {"http", S("ada"), S(""), "h", {}, "/x", ""}},
      {"https://user%40corp.example@h/r", {"https", S("user%40corp.example"), {}, "h", {}, "/r", ""}},
      {"https://a@b@h/r", {"https", S("a@b"), {}, "h", {}, "/r", ""}},
      {"ssh://u@[::1]:22/r", {"ssh", S("u"), {}, "[::1]", P(22), "/r", ""}},
      {"ssh://[fe80::1]/r", {"ssh", {}, {}, "[fe80::1]", {}, "/r", ""}},
      {"https://h:/r", {"https", {}, {}, "h", {}, "/r", ""}},
      {"https://h/r.git?x=1#f", {"https", {}, {}, "h", {}, "/r.git", "?x=1#f"}},
      {"https://h#f/x", {"https", {}, {}, "h", {}, "", "#f/x"}},
      {"https://h/my repo.git", {"https", {}, {}, "h", {}, "/my repo.git", ""}},
      {"git+ssh:///r", {"git+ssh", {}, {}, "", {}, "/r", ""}},
      {"https://h:65535", {"https", {}, {}, "h", P(65535), "", ""}},
  };
  for (const auto& c : cases) {
    auto parts = parse_url(c.text);
    ASSERT_TRUE(parts) << c.text;
    EXPECT_EQ(*parts, c.expected) << c.text;
  }
}

TEST(Url, Refusals) {
  for (const char* text :
       {"host:path", "git@host:r.git", "://h/r", "1ssh://h/r", "s_h://h/r", "ssh://[::1/r", "ssh://[::1]x/r",
        "https://h:65536/r", "https://h:123456/r", "https://h:8o/r", "https://h:-1/r"})
    EXPECT_FALSE(parse_url(text)) << text;
}

TEST(Url, PercentDecoding) {
  const struct {
    const char* text;
    std::optional<std::string> expected;
  } cases[] = {
      {"user%40corp.example", "user@corp.example"},
      {"a%2Fb+c%41", "a/b+cA"},
      {"%C3%A9", "\xC3\xA9"},
      {"plain", "plain"},
      {"%", std::nullopt},
      {"%4", std::nullopt},
      {"%zz", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode_bytes(c.text), c.expected) << c.text;
}

}  // namespace
