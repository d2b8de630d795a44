#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace engine {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;
using EncodableBytes = std::vector<std::uint8_t>;

// A value that the standard codec can carry: null, bool, 32- and 64-bit integers, double, text
// (UTF-8), bytes, list and map. Values are ordered (first by kind, then by content) so that they
// can key a map; doubles by IEEE 754's total order, so a NaN equals only the same NaN and -0
// comes before +0.
class EncodableValue {
 public:
  using Variant = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double,
                               std::string, EncodableBytes, EncodableList, EncodableMap>;

  EncodableValue() = default;
  EncodableValue(std::monostate) {}
  EncodableValue(bool value) : value_(value) {}
  EncodableValue(std::int32_t value) : value_(value) {}
  EncodableValue(std::int64_t value) : value_(value) {}
  EncodableValue(double value) : value_(value) {}
  EncodableValue(std::string value) : value_(std::move(value)) {}
  // Without this a string literal would pick the bool constructor.
  EncodableValue(const char* text) : value_(std::string(text)) {}
  EncodableValue(EncodableBytes value) : value_(std::move(value)) {}
  EncodableValue(EncodableList value) : value_(std::move(value)) {}
  EncodableValue(EncodableMap value) : value_(std::move(value)) {}

  bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }

  // The alternative if this value holds it, else null.
  template <typename T>
  const T* GetIf() const {
    return std::get_if<T>(&value_);
  }
  template <typename T>
  T* GetIf() {
    return std::get_if<T>(&value_);
  }

  const Variant& variant() const { return value_; }

  friend bool operator==(const EncodableValue& a, const EncodableValue& b);
  friend bool operator<(const EncodableValue& a, const EncodableValue& b);

 private:
  Variant value_;
};

// The text under `key` in `map`, or nullptr when the key is missing or holds another kind.
const std::string* FindText(const EncodableMap& map, const std::string& key);

}  // namespace engine
