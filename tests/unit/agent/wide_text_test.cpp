/*
 * Checks the conversions between wide strings, UTF-16LE bytes, narrow strings and UTF-8, above all
 * at their edges.
 */
#include "agent/wide_text.h"

#include <gtest/gtest.h>

namespace agent {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(WideText, Utf16LeRoundTripsAndEndsAtTheFirstZero) {
  EXPECT_EQ(EncodeUtf16Le(L"A="), (Bytes{'A', 0, '=', 0}));
  EXPECT_EQ(DecodeUtf16Le(Bytes{'A', 0, '=', 0}), L"A=");
  // The zero unit in bytes 2 and 3 ends the text, so the B after it is dropped.
  EXPECT_EQ(DecodeUtf16Le(Bytes{'A', 0, 0, 0, 'B', 0}), L"A");
  EXPECT_EQ(DecodeUtf16Le(Bytes{'A', 0, 'B'}), L"AB") << "an odd last byte is read zero-padded";
  EXPECT_EQ(DecodeUtf16Le(EncodeUtf16Le(L"\uAC00\u00e9")), L"\uAC00\u00e9");
}

TEST(WideText, ConversionsGoCharacterByCharacter) {
  EXPECT_EQ(Widen("10.0.0.2/32"), L"10.0.0.2/32");
  EXPECT_EQ(Narrow(L"abc"), "abc");
  // Each character outside ASCII becomes one question mark.
  EXPECT_EQ(Narrow(L"a\u00e9\uAC00"), "a??") << "never invalid UTF-8";
  EXPECT_EQ(ToUtf8(L"\u00e9\uAC00"), "\xC3\xA9\xEA\xB0\x80");
}

}  // namespace
}  // namespace agent
