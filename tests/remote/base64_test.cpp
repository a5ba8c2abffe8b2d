// The one base64 of the remote layer: RFC 4648's test vectors both ways.
#include <gtest/gtest.h>

#include "remote/base64.h"

using namespace selvane::remote;

namespace {

TEST(Base64, Rfc4648VectorsBothWays) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {{"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"},
               {"ada:s3cret", "YWRhOnMzY3JldA=="}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
  }
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_decode(std::string("AAE=")), std::string("\0\1", 2));
}

TEST(Base64, Refusals) {
  for (const char* text : {"", "Zg=", "Zm9", "Zm9v*A==", "Zm 9"}) EXPECT_FALSE(base64_decode(text)) << text;
}

}  // namespace
