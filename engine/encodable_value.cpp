/*
 * Defines equality and ordering for channel values, which lets them key a map, and a text lookup
 * built on that ordering. Both operators compare the kind first and the content only when the
 * kinds match, and both recurse through lists and maps. They must agree with each other: a change
 * to how one treats a kind needs the same change in the other.
 */
#include "engine/encodable_value.h"

#include <algorithm>
#include <compare>
#include <type_traits>

namespace engine {

bool operator==(const EncodableValue& a, const EncodableValue& b) {
  if (a.value_.index() != b.value_.index()) {
    return false;
  }
  return std::visit(
      [&b](const auto& left) {
        using T = std::decay_t<decltype(left)>;
        const T& right = std::get<T>(b.value_);
        if constexpr (std::is_same_v<T, std::monostate>) {
          return true;
        } else if constexpr (std::is_same_v<T, double>) {
          // Plain == would call a NaN unequal to itself and -0 equal to +0, contradicting the
          // ordering below.
          return std::strong_order(left, right) == 0;
        } else if constexpr (std::is_same_v<T, EncodableList>) {
          return std::equal(left.begin(), left.end(), right.begin(), right.end());
        } else if constexpr (std::is_same_v<T, EncodableMap>) {
          return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                            [](const auto& x, const auto& y) {
                              return x.first == y.first && x.second == y.second;
                            });
        } else {
          return left == right;
        }
      },
      a.value_);
}

bool operator<(const EncodableValue& a, const EncodableValue& b) {
  // No numeric conversion takes place across kinds: a 32-bit 9 sorts before a 64-bit 1, and a
  // 32-bit 5 and a 64-bit 5 are two different keys.
  if (a.value_.index() != b.value_.index()) {
    return a.value_.index() < b.value_.index();
  }
  return std::visit(
      [&b](const auto& left) {
        using T = std::decay_t<decltype(left)>;
        const T& right = std::get<T>(b.value_);
        if constexpr (std::is_same_v<T, std::monostate>) {
          return false;
        } else if constexpr (std::is_same_v<T, double>) {
          // IEEE 754's total order: with `<` a NaN would be equivalent to every number, and a
          // map keyed by values from the channel would lose its ordering.
          return std::strong_order(left, right) < 0;
        } else if constexpr (std::is_same_v<T, EncodableList>) {
          // A list that is a prefix of another sorts first, so [1] comes before [1, 2].
          return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
        } else if constexpr (std::is_same_v<T, EncodableMap>) {
          return std::lexicographical_compare(
              left.begin(), left.end(), right.begin(), right.end(),
              [](const auto& x, const auto& y) {
                // The values count only when neither key is less than the other: {"a": 1} comes
                // before {"a": 2}, and both before {"b": 0}.
                return x.first < y.first || (!(y.first < x.first) && x.second < y.second);
              });
        } else {
          return left < right;
        }
      },
      a.value_);
}

const std::string* FindText(const EncodableMap& map, const std::string& key) {
  // The result points into the map's own entry, so it is valid only while that entry exists and
  // keeps its value.
  const auto it = map.find(EncodableValue(key));
  return it == map.end() ? nullptr : it->second.GetIf<std::string>();
}

}  // namespace engine
