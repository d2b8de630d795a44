#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace engine {

// Appends the codec's primitives to a growing buffer: bytes, variable-length sizes and
// little-endian numbers.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void WriteByte(std::uint8_t byte) { out_.push_back(byte); }
  void WriteBytes(std::span<const std::uint8_t> bytes);
  void WriteText(std::string_view text);
  // Unsigned LEB128: seven bits a byte, lowest first, high bit set on all but the last.
  void WriteSize(std::uint64_t size);
  void WriteInt32(std::int32_t value);
  void WriteInt64(std::int64_t value);
  void WriteDouble(double value);

 private:
  void WriteLittleEndian(std::uint64_t bits, int byteCount);

  std::vector<std::uint8_t>& out_;
};

// Reads the same primitives from untrusted input. Every read checks what is left first; after a
// failed read the reader stays failed and reads nothing more.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> in) : in_(in) {}

  bool ReadByte(std::uint8_t& byte);
  // A size that needs more than 64 bits or more than ten bytes is refused.
  bool ReadSize(std::uint64_t& size);
  bool ReadInt32(std::int32_t& value);
  bool ReadInt64(std::int64_t& value);
  bool ReadDouble(double& value);
  // Takes the next `count` bytes as a view into the input.
  bool ReadSpan(std::uint64_t count, std::span<const std::uint8_t>& bytes);

  std::size_t remaining() const { return in_.size() - position_; }
  bool AtEnd() const { return position_ == in_.size(); }
  bool failed() const { return failed_; }

 private:
  bool ReadLittleEndian(int byteCount, std::uint64_t& bits);
  bool Fail() {
    failed_ = true;
    return false;
  }

  std::span<const std::uint8_t> in_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

}  // namespace engine
