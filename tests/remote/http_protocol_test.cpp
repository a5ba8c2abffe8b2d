#include <gtest/gtest.h>

#include "remote/http_protocol.h"

using namespace selvane::remote::http;

TEST(HttpProtocol, TargetsAndContentTypes) {
  EXPECT_EQ(request_path("/org/repo.git", "git-upload-pack", true), "/org/repo.git/info/refs?service=git-upload-pack");
  EXPECT_EQ(request_path("/org/repo.git//", "git-upload-pack", false), "/org/repo.git/git-upload-pack");
  EXPECT_EQ(request_path("", "git-receive-pack", true), "/info/refs?service=git-receive-pack");
  EXPECT_EQ(expected_content_type("git-upload-pack", true), "application/x-git-upload-pack-advertisement");
  EXPECT_EQ(expected_content_type("git-receive-pack", false), "application/x-git-receive-pack-result");
  const std::string adv = "application/x-git-upload-pack-advertisement";
  const struct {
    std::string value;
    bool ok;
  } cases[] = {{adv, true},
               {adv + "; charset=utf-8", true},
               {adv + ";x", true},
               {"APPLICATION/X-GIT-UPLOAD-PACK-ADVERTISEMENT", false},
               {adv + " ; charset=utf-8", false},
               {"text/html", false},
               {adv + "\x01", false},
               {"", false}};
  for (const auto& c : cases) EXPECT_EQ(content_type_matches(c.value, adv), c.ok) << c.value;
}

TEST(HttpProtocol, BasicChallengeDetection) {
  const struct {
    std::vector<std::string> values;
    bool basic;
  } cases[] = {
      {{"Basic realm=\"git\""}, true},
      {{"basic"}, true},
      {{"BASIC realm=x"}, true},
      {{"Bearer realm=\"x\""}, false},
      {{"Bearer realm=\"a, b\", Basic realm=\"git\""}, true},
      {{"Bearer realm=\"a, Basic b\""}, false},
      {{"Bearer realm=\"x\"", "Basic realm=\"y\""}, true},
      {{"Basic =token"}, false},
      {{"Bearer realm=\"unterminated, Basic"}, false},
      {{"Bearer realm=\"esc\\\", Basic\""}, false},
      {{"Basicx realm=y"}, false},
      {{std::string("Basic r") + "\xc3\xa9" + "alm"}, false},
      {{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(offers_basic(c.values), c.basic) << (c.values.empty() ? "" : c.values[0]);
}
