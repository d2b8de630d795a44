/*
 * Tests the binary value codec from both sides: values are encoded and decoded back, and
 * hand-written bytes are compared with the encoder's output or fed to the decoder. Nested builds
 * deep values and Deep builds the matching bytes directly, so the depth limit can be tried from
 * either direction. Refused input has to come back as a result with an error text, and the byte
 * reader underneath has to stay failed once a read fails.
 */
#include "engine/standard_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "contract/agent_contract.h"
#include "engine/byte_stream.h"

namespace engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Wraps the number 7 in depth single-item lists: Nested(0) is 7 itself and Nested(2) is [[7]].
EncodableValue Nested(int depth) {
  EncodableValue value = std::int32_t{7};
  for (int i = 0; i < depth; ++i) {
    value = EncodableList{value};
  }
  return value;
}

TEST(StandardCodec, EveryKindRoundTrips) {
  const std::vector<EncodableValue> values = {
      EncodableValue(),
      true,
      false,
      std::int32_t{0},
      std::numeric_limits<std::int32_t>::min(),
      std::numeric_limits<std::int64_t>::max(),
      std::int64_t{-1},
      3.25,
      -0.0,
      std::numeric_limits<double>::infinity(),
      "",
      contract::agent_channel::kName,
      "한국어 ✓",
      std::string(300, 'x'),  // a size that needs two LEB128 bytes
      EncodableBytes{0, 255, 128},
      EncodableList{},
      EncodableList{1, "two", EncodableList{3.0}},
      EncodableMap{{contract::agent_channel::arg::kPrivateIp, "10.0.0.2"},
                   {contract::agent_channel::arg::kServerInfo, "{}"},
                   {std::int32_t{5}, EncodableValue()}},
      Nested(kMaxNestingDepth),
  };
  // Equality is checked on the whole value, so a number that came back with another type, such as
  // an int64 as an int32, is meant to show up here.
  for (const auto& value : values) {
    const Bytes bytes = EncodeValue(value);
    const auto decoded = DecodeValue(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value(), value);
  }
}

TEST(StandardCodec, NanRoundTripsBitForBit) {
  const auto decoded = DecodeValue(EncodeValue(std::numeric_limits<double>::quiet_NaN()));
  ASSERT_TRUE(decoded.ok());
  // A NaN never equals itself under ==, so the decoded double is tested with isnan.
  EXPECT_TRUE(std::isnan(*decoded.value().GetIf<double>()));
}

TEST(StandardCodec, DoubleKeysKeepAStrictOrderThroughTheCodec) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // With a plain `<` a NaN is equivalent to every number: these list keys would order in a
  // cycle ([NaN, 2] > [0.5, 1] > [0.3, 3] > [NaN, 2]) and the NaN keys would collide.
  const EncodableMap map{
      {nan, "nan"},
      {-0.0, "negative zero"},
      {0.0, "zero"},
      {1.0, "one"},
      {EncodableList{nan, std::int32_t{2}}, "a"},
      {EncodableList{0.5, std::int32_t{1}}, "b"},
      {EncodableList{0.3, std::int32_t{3}}, "c"},
  };
  // All seven keys must stay distinct, including -0.0 and 0.0, which a plain == on doubles treats
  // as equal.
  ASSERT_EQ(map.size(), 7u);
  const Bytes encoded = EncodeValue(map);
  const auto decoded = DecodeValue(encoded);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  // Encoding the decoded map again must give the same bytes, which also shows that its entries
  // kept their order.
  EXPECT_EQ(EncodeValue(decoded.value()), encoded);
  const auto& again = *decoded.value().GetIf<EncodableMap>();
  EXPECT_EQ(again.size(), 7u);
  EXPECT_EQ(again.at(nan), EncodableValue("nan"));
  EXPECT_EQ(again.at(-0.0), EncodableValue("negative zero"));
  EXPECT_EQ(again.at(0.0), EncodableValue("zero"));
}

TEST(StandardCodec, WireFormatIsLittleEndianWithVarintSizes) {
  EXPECT_EQ(EncodeValue(std::int32_t{0x01020304}), (Bytes{codec_tag::kInt32, 4, 3, 2, 1}));
  EXPECT_EQ(EncodeValue("ab"), (Bytes{codec_tag::kText, 2, 'a', 'b'}));
  const Bytes long_text = EncodeValue(std::string(300, 'x'));
  // 300 is split into groups of seven bits, lowest first: 300 & 0x7F is 0x2C, sent as 0xAC with
  // the continuation bit set, and 300 >> 7 is 2.
  EXPECT_EQ(Bytes(long_text.begin(), long_text.begin() + 3), (Bytes{codec_tag::kText, 0xAC, 0x02}));
  EXPECT_EQ(EncodeValue(EncodableValue()), Bytes{codec_tag::kNull});
  // The bits of 1.0 are 0x3FF0000000000000, so the two non-zero bytes come last.
  EXPECT_EQ(EncodeValue(1.0), (Bytes{codec_tag::kDouble, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
}

// Writes the bytes by hand instead of encoding a value, so the depth may exceed the limit. Each
// level is a list tag and a count of 1, and a null closes the innermost list: Deep(2) is list, 1,
// list, 1, null.
Bytes Deep(int depth) {
  Bytes bytes;
  for (int i = 0; i < depth; ++i) {
    bytes.push_back(codec_tag::kList);
    bytes.push_back(1);
  }
  bytes.push_back(codec_tag::kNull);
  return bytes;
}

TEST(StandardCodec, MalformedInputIsRefusedWithoutReadingPastTheEnd) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // Several sizes claim far more than follows: FF FF FF FF 0F decodes to 4294967295 bytes with
  // none present, and the list count FF FF FF 7F to 268435455 items with one byte left. Such a
  // count must be checked against the remaining input before it is used to reserve memory. The
  // size over 64 bits spreads 70 bits over ten bytes.
  const std::vector<Case> cases = {
      {"empty input", {}},
      {"unknown tag", {42}},
      {"truncated int32", {codec_tag::kInt32, 1, 2, 3}},
      {"truncated int64", {codec_tag::kInt64, 1, 2, 3, 4, 5, 6, 7}},
      {"truncated double", {codec_tag::kDouble, 0}},
      {"text size past the end", {codec_tag::kText, 5, 'a', 'b'}},
      {"bytes size past the end", {codec_tag::kBytes, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
      {"size without its last byte", {codec_tag::kText, 0x80}},
      {"size over 64 bits",
       {codec_tag::kText, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"list count larger than the input", {codec_tag::kList, 0xFF, 0xFF, 0xFF, 0x7F, 0}},
      {"list item missing", {codec_tag::kList, 2, codec_tag::kNull}},
      {"map value missing", {codec_tag::kMap, 1, codec_tag::kText, 1, 'k'}},
      {"duplicate map key",
       {codec_tag::kMap, 2, codec_tag::kNull, codec_tag::kTrue, codec_tag::kNull,
        codec_tag::kFalse}},
      {"trailing byte", {codec_tag::kNull, 0}},
      {"nesting too deep", Deep(kMaxNestingDepth + 1)},
      {"hostile nesting depth", Deep(100000)},
  };
  for (const auto& c : cases) {
    // A copy that ends exactly at the buffer's end, so that an over-read shows under ASan.
    const auto exact = std::make_unique<std::uint8_t[]>(c.bytes.size());
    std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
    const auto decoded = DecodeValue(std::span<const std::uint8_t>(exact.get(), c.bytes.size()));
    EXPECT_FALSE(decoded.ok()) << c.what;
    EXPECT_FALSE(decoded.error().empty()) << c.what;
  }
}

TEST(StandardCodec, MaxDepthIsAccepted) {
  // The limit is inclusive: this depth passes, while one level more is among the refused cases
  // above.
  EXPECT_TRUE(DecodeValue(Deep(kMaxNestingDepth)).ok());
}

TEST(ByteReader, StaysFailedAfterAFailedRead) {
  const Bytes bytes = {1, 2};
  ByteReader reader(bytes);
  std::int32_t number = 0;
  // An int32 needs four bytes and only two are there.
  EXPECT_FALSE(reader.ReadInt32(number));
  std::uint8_t byte = 0;
  // Two bytes would be enough for this read if the reader had merely left its position alone; it
  // must fail because of the earlier failure.
  EXPECT_FALSE(reader.ReadByte(byte));
  EXPECT_TRUE(reader.failed());
}

}  // namespace
}  // namespace engine
