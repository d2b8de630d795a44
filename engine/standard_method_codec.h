#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/decoded.h"
#include "engine/method_call.h"

namespace engine {

// Method calls and their replies over the standard codec.
//   call:            the method name (a text value), then the argument value
//   success:         byte 0, then the value
//   error:           byte 1, then code (text), message (text or null), details (any value)
//   not implemented: the empty message
namespace StandardMethodCodec {

std::vector<std::uint8_t> EncodeMethodCall(const MethodCall& call);
Decoded<MethodCall> DecodeMethodCall(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> EncodeSuccessEnvelope(const EncodableValue& value);
std::vector<std::uint8_t> EncodeErrorEnvelope(const std::string& code, const std::string& message,
                                              const EncodableValue& details);
std::vector<std::uint8_t> EncodeResponse(const MethodResponse& response);
Decoded<MethodResponse> DecodeResponse(std::span<const std::uint8_t> bytes);

}  // namespace StandardMethodCodec
}  // namespace engine
