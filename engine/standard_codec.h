#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/decoded.h"
#include "engine/encodable_value.h"

namespace engine {

// The standard message codec: one tag byte per value, then its payload. Sizes are unsigned
// LEB128, numbers little-endian, texts UTF-8.
namespace codec_tag {
inline constexpr std::uint8_t kNull = 0;
inline constexpr std::uint8_t kTrue = 1;
inline constexpr std::uint8_t kFalse = 2;
inline constexpr std::uint8_t kInt32 = 3;
inline constexpr std::uint8_t kInt64 = 4;
inline constexpr std::uint8_t kDouble = 5;
inline constexpr std::uint8_t kText = 6;
inline constexpr std::uint8_t kBytes = 7;
inline constexpr std::uint8_t kList = 8;
inline constexpr std::uint8_t kMap = 9;
}  // namespace codec_tag

// Lists and maps nested deeper than this are refused, so hostile input cannot exhaust the stack.
inline constexpr int kMaxNestingDepth = 64;

class ByteReader;
class ByteWriter;

void EncodeValue(const EncodableValue& value, ByteWriter& out);
std::vector<std::uint8_t> EncodeValue(const EncodableValue& value);

// Reads one value from the reader's position.
Decoded<EncodableValue> DecodeValue(ByteReader& in);
// Decodes exactly one value: trailing bytes are an error.
Decoded<EncodableValue> DecodeValue(std::span<const std::uint8_t> bytes);

}  // namespace engine
