/*
 * Turns a tree of values into tagged bytes and back. Encoding writes a type tag and then the
 * payload, calling itself for the items of lists and maps. Decoding reads a tag and branches on
 * it, checking sizes against the input that is left and limiting the nesting; the first failure
 * stores its reason and unwinds through false returns. Decoding from a reader leaves whatever
 * follows the value unread, while decoding from a span requires the value to use up the input.
 */
#include "engine/standard_codec.h"

#include <string>
#include <type_traits>
#include <utility>

#include "engine/byte_stream.h"

namespace engine {
namespace {

void Encode(const EncodableValue& value, ByteWriter& out) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out.WriteByte(codec_tag::kNull);
        } else if constexpr (std::is_same_v<T, bool>) {
          out.WriteByte(v ? codec_tag::kTrue : codec_tag::kFalse);
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
          out.WriteByte(codec_tag::kInt32);
          out.WriteInt32(v);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          out.WriteByte(codec_tag::kInt64);
          out.WriteInt64(v);
        } else if constexpr (std::is_same_v<T, double>) {
          out.WriteByte(codec_tag::kDouble);
          out.WriteDouble(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          out.WriteByte(codec_tag::kText);
          out.WriteText(v);
        } else if constexpr (std::is_same_v<T, EncodableBytes>) {
          out.WriteByte(codec_tag::kBytes);
          out.WriteSize(v.size());
          out.WriteBytes(v);
        } else if constexpr (std::is_same_v<T, EncodableList>) {
          out.WriteByte(codec_tag::kList);
          out.WriteSize(v.size());
          for (const auto& item : v) {
            Encode(item, out);
          }
        } else {
          // A type added to the variant without a branch above stops the build here instead of
          // being written as a map.
          static_assert(std::is_same_v<T, EncodableMap>);
          out.WriteByte(codec_tag::kMap);
          // The size counts pairs: 2 is followed by four encoded values, each key right before its
          // item.
          out.WriteSize(v.size());
          for (const auto& [key, item] : v) {
            Encode(key, out);
            Encode(item, out);
          }
        }
      },
      value.variant());
}

// Meant for one Run: it advances the caller's reader, and a failure moves the error text out.
class Decoder {
 public:
  explicit Decoder(ByteReader& in) : in_(in) {}

  Decoded<EncodableValue> Run() {
    EncodableValue value;
    if (!Read(value, 0)) {
      return Decoded<EncodableValue>::Failure(std::move(error_));
    }
    return value;
  }

 private:
  // Returns false so that a caller can record the reason and leave in one statement.
  bool Fail(const char* reason) {
    error_ = reason;
    return false;
  }

  // Reads a count of items that each take at least one byte; a count past the end is refused
  // before anything is allocated for it.
  bool ReadCount(std::uint64_t& count) {
    if (!in_.ReadSize(count)) {
      return Fail("truncated or overlong size");
    }
    // With 10 bytes left after the size, a count of 10 passes and 11 is refused.
    if (count > in_.remaining()) {
      return Fail("size past the end of the input");
    }
    return true;
  }

  // The span only views the bytes, so the callers copy them into a string or vector of their own.
  bool ReadBlob(std::span<const std::uint8_t>& bytes) {
    std::uint64_t size = 0;
    if (!ReadCount(size)) {
      return false;
    }
    return in_.ReadSpan(size, bytes) || Fail("truncated data");
  }

  // T fixes the type stored in the variant, so a 32-bit integer does not come back as a 64-bit
  // one.
  template <typename T, bool (ByteReader::*ReadFixed)(T&)>
  bool ReadNumber(EncodableValue& value, const char* truncated) {
    T number{};
    if (!(in_.*ReadFixed)(number)) {
      return Fail(truncated);
    }
    value = number;
    return true;
  }

  // `depth` is the number of containers around this value, 0 at the top.
  bool Read(EncodableValue& value, int depth) {
    std::uint8_t tag = 0;
    if (!in_.ReadByte(tag)) {
      return Fail("truncated input: missing type tag");
    }
    switch (tag) {
      case codec_tag::kNull:
        value = std::monostate{};
        return true;
      case codec_tag::kTrue:
      case codec_tag::kFalse:
        value = tag == codec_tag::kTrue;
        return true;
      case codec_tag::kInt32:
        return ReadNumber<std::int32_t, &ByteReader::ReadInt32>(value, "truncated 32-bit integer");
      case codec_tag::kInt64:
        return ReadNumber<std::int64_t, &ByteReader::ReadInt64>(value, "truncated 64-bit integer");
      case codec_tag::kDouble:
        return ReadNumber<double, &ByteReader::ReadDouble>(value, "truncated double");
      case codec_tag::kText: {
        std::span<const std::uint8_t> bytes;
        if (!ReadBlob(bytes)) {
          return false;
        }
        value = std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return true;
      }
      case codec_tag::kBytes: {
        std::span<const std::uint8_t> bytes;
        if (!ReadBlob(bytes)) {
          return false;
        }
        value = EncodableBytes(bytes.begin(), bytes.end());
        return true;
      }
      case codec_tag::kList:
      case codec_tag::kMap:
        // Bounds the recursion, and with it the stack that nested input can use. If the limit were
        // 3, three lists inside one another would decode and a fourth would be refused; plain
        // values are not limited.
        if (depth >= kMaxNestingDepth) {
          return Fail("nesting too deep");
        }
        return tag == codec_tag::kList ? ReadList(value, depth + 1) : ReadMap(value, depth + 1);
      default:
        return Fail("unknown type tag");
    }
  }

  bool ReadList(EncodableValue& value, int depth) {
    std::uint64_t count = 0;
    if (!ReadCount(count)) {
      return false;
    }
    EncodableList list;
    // ReadCount has capped the count, so this reserves at most one element for each byte left.
    list.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
      // Decodes straight into the new last element. On failure the partial list is dropped and
      // `value` stays unassigned.
      if (!Read(list.emplace_back(), depth)) {
        return false;
      }
    }
    value = std::move(list);
    return true;
  }

  bool ReadMap(EncodableValue& value, int depth) {
    std::uint64_t count = 0;
    // A pair takes at least two bytes, so this check is looser than for lists: a count of 3 with 4
    // bytes left passes here and fails in the loop.
    if (!ReadCount(count)) {
      return false;
    }
    EncodableMap map;
    for (std::uint64_t i = 0; i < count; ++i) {
      EncodableValue key;
      EncodableValue item;
      // The key must be read first, as it comes first in the input; the short circuit keeps that
      // order.
      if (!Read(key, depth) || !Read(item, depth)) {
        return false;
      }
      // emplace keeps the earlier entry when the key exists. Failing instead ensures that a
      // decoded map has as many entries as its size announced.
      if (!map.emplace(std::move(key), std::move(item)).second) {
        return Fail("duplicate map key");
      }
    }
    value = std::move(map);
    return true;
  }

  ByteReader& in_;
  std::string error_;
};

}  // namespace

void EncodeValue(const EncodableValue& value, ByteWriter& out) {
  Encode(value, out);
}

std::vector<std::uint8_t> EncodeValue(const EncodableValue& value) {
  std::vector<std::uint8_t> bytes;
  ByteWriter out(bytes);
  Encode(value, out);
  return bytes;
}

Decoded<EncodableValue> DecodeValue(ByteReader& in) {
  return Decoder(in).Run();
}

Decoded<EncodableValue> DecodeValue(std::span<const std::uint8_t> bytes) {
  ByteReader in(bytes);
  auto value = DecodeValue(in);
  // Checked only after success, so that a decoding error keeps its own reason. A null tag followed
  // by one more byte is refused here.
  if (value.ok() && !in.AtEnd()) {
    return Decoded<EncodableValue>::Failure("trailing bytes after the value");
  }
  return value;
}

}  // namespace engine
