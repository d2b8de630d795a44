#include "tools/demo_controller/form_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FormChecksTest, AWireGuardKeyIsExactlyTheCanonicalBase64OfThirtyTwoBytes) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNkZWY=", true},
      {"a+/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", true},
      {"MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNkZWY", false},     // no padding
      {"MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNkZW==", false},    // 31 bytes
      {"MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNkZWY=\n", false},  // a line break after it
      {"a-_AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", false},    // the URL-safe alphabet
      // Bytes above 0x7F that libsodium's decoder reads as base64 characters.
      {"FSIvPElWY3B9ipeksb7L2OXy/wwZJjM\xbe\xab\xa9\x8f\x91\x9b\xaeGOm6g=", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(demo::IsWireGuardKey(c.text), c.valid) << c.text;
  }
}

}  // namespace
