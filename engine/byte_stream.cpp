/*
 * Writes and reads the codec's primitives byte by byte, the reader undoing what the writer lays
 * down. The writer appends to a buffer its caller owns, which must outlive it. The reader moves
 * one position through a borrowed span, and its failures all set one lasting flag, so a caller may
 * run several reads and test for failure once at the end.
 */
#include "engine/byte_stream.h"

#include <bit>

namespace engine {

void ByteWriter::WriteBytes(std::span<const std::uint8_t> bytes) {
  out_.insert(out_.end(), bytes.begin(), bytes.end());
}

// The size prefix counts bytes, not characters, and no terminator follows the text.
void ByteWriter::WriteText(std::string_view text) {
  WriteSize(text.size());
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  out_.insert(out_.end(), data, data + text.size());
}

// For example, 300 is written as 0xAC 0x02: its low seven bits (0x2C) with the high bit set, then
// the remaining 2.
void ByteWriter::WriteSize(std::uint64_t size) {
  while (size >= 0x80) {
    out_.push_back(static_cast<std::uint8_t>((size & 0x7F) | 0x80));
    size >>= 7;
  }
  out_.push_back(static_cast<std::uint8_t>(size));
}

void ByteWriter::WriteInt32(std::int32_t value) {
  WriteLittleEndian(static_cast<std::uint32_t>(value), 4);
}

void ByteWriter::WriteInt64(std::int64_t value) {
  WriteLittleEndian(static_cast<std::uint64_t>(value), 8);
}

void ByteWriter::WriteDouble(double value) {
  WriteLittleEndian(std::bit_cast<std::uint64_t>(value), 8);
}

// Shifting makes the output independent of the host's byte order: 0x0102 in four bytes gives 02 01
// 00 00.
void ByteWriter::WriteLittleEndian(std::uint64_t bits, int byteCount) {
  for (int i = 0; i < byteCount; ++i) {
    out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
}

bool ByteReader::ReadByte(std::uint8_t& byte) {
  if (failed_ || remaining() < 1) {
    return Fail();
  }
  byte = in_[position_++];
  return true;
}

bool ByteReader::ReadSize(std::uint64_t& size) {
  std::uint64_t result = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    std::uint8_t byte = 0;
    if (!ReadByte(byte)) {
      return false;
    }
    const std::uint64_t payload = byte & 0x7Fu;
    // The tenth byte may only carry the single top bit.
    if (shift == 63 && payload > 1) {
      return Fail();
    }
    result |= payload << shift;
    if ((byte & 0x80) == 0) {
      size = result;
      return true;
    }
  }
  // Reached when the tenth byte still announces another one.
  return Fail();
}

bool ByteReader::ReadInt32(std::int32_t& value) {
  std::uint64_t bits = 0;
  if (!ReadLittleEndian(4, bits)) {
    return false;
  }
  value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
  return true;
}

bool ByteReader::ReadInt64(std::int64_t& value) {
  std::uint64_t bits = 0;
  if (!ReadLittleEndian(8, bits)) {
    return false;
  }
  value = static_cast<std::int64_t>(bits);
  return true;
}

bool ByteReader::ReadDouble(double& value) {
  std::uint64_t bits = 0;
  if (!ReadLittleEndian(8, bits)) {
    return false;
  }
  value = std::bit_cast<double>(bits);
  return true;
}

bool ByteReader::ReadSpan(std::uint64_t count, std::span<const std::uint8_t>& bytes) {
  // The count is compared at 64 bits before it is narrowed, so an oversized one cannot shrink into
  // a length that fits.
  if (failed_ || count > remaining()) {
    return Fail();
  }
  bytes = in_.subspan(position_, static_cast<std::size_t>(count));
  position_ += static_cast<std::size_t>(count);
  return true;
}

bool ByteReader::ReadLittleEndian(int byteCount, std::uint64_t& bits) {
  // The whole width is checked up front, so a number cut short consumes no bytes.
  if (failed_ || remaining() < static_cast<std::size_t>(byteCount)) {
    return Fail();
  }
  bits = 0;
  for (int i = 0; i < byteCount; ++i) {
    bits |= static_cast<std::uint64_t>(in_[position_++]) << (8 * i);
  }
  return true;
}

}  // namespace engine
