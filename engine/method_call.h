#pragma once

#include <string>
#include <utility>

#include "engine/encodable_value.h"

namespace engine {

// A call on a method channel: the method's name and its one argument.
struct MethodCall {
  std::string method;
  EncodableValue argument;
};

// What a caller gets back for one call.
struct MethodResponse {
  enum class Kind { kSuccess, kError, kNotImplemented };

  Kind kind = Kind::kNotImplemented;
  EncodableValue value;  // the success value, or the error's details
  std::string errorCode;
  std::string errorMessage;

  static MethodResponse Success(EncodableValue v) { return {Kind::kSuccess, std::move(v), {}, {}}; }
  static MethodResponse Error(std::string code, std::string message, EncodableValue details = {}) {
    return {Kind::kError, std::move(details), std::move(code), std::move(message)};
  }
  static MethodResponse NotImplemented() { return {}; }
};

}  // namespace engine
