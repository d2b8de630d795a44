#pragma once

#include <optional>
#include <string>
#include <utility>

namespace engine {

// The outcome of decoding untrusted bytes: a value, or the reason the input was refused.
template <typename T>
class Decoded {
 public:
  Decoded(T value) : value_(std::move(value)) {}

  static Decoded Failure(std::string reason) { return Decoded(std::nullopt, std::move(reason)); }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }

  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }

  const std::string& error() const { return error_; }

 private:
  Decoded(std::nullopt_t, std::string reason) : error_(std::move(reason)) {}

  std::optional<T> value_;
  std::string error_;
};

}  // namespace engine
