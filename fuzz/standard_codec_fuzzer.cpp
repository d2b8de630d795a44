// The standard method codec on any bytes: as one value, as a method call (what the agent's
// channel receives) and as a reply envelope (what the app receives). Whatever decodes must
// encode to bytes that decode again and encode to the same bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/standard_codec.h"
#include "engine/standard_method_codec.h"
#include "support/fuzz_support.h"

namespace {

namespace codec = engine::StandardMethodCodec;
using fuzz_support::Require;

void CheckValue(std::span<const std::uint8_t> bytes) {
  const auto value = engine::DecodeValue(bytes);
  if (!value) {
    Require(!value.error().empty(), "a refused value has no reason");
    return;
  }
  const std::vector<std::uint8_t> encoded = engine::EncodeValue(value.value());
  const auto again = engine::DecodeValue(encoded);
  Require(again.ok(), "an encoded value does not decode");
  Require(engine::EncodeValue(again.value()) == encoded, "encoding a value is not stable");
}

void CheckCall(std::span<const std::uint8_t> bytes) {
  const auto call = codec::DecodeMethodCall(bytes);
  if (!call) {
    return;
  }
  const std::vector<std::uint8_t> encoded = codec::EncodeMethodCall(call.value());
  const auto again = codec::DecodeMethodCall(encoded);
  Require(again.ok(), "an encoded call does not decode");
  Require(again.value().method == call.value().method, "a call's method name changes");
  Require(codec::EncodeMethodCall(again.value()) == encoded, "encoding a call is not stable");
}

void CheckResponse(std::span<const std::uint8_t> bytes) {
  const auto response = codec::DecodeResponse(bytes);
  if (!response) {
    return;
  }
  const std::vector<std::uint8_t> encoded = codec::EncodeResponse(response.value());
  const auto again = codec::DecodeResponse(encoded);
  Require(again.ok(), "an encoded reply does not decode");
  Require(again.value().kind == response.value().kind, "a reply's kind changes");
  Require(again.value().errorCode == response.value().errorCode, "an error code changes");
  Require(codec::EncodeResponse(again.value()) == encoded, "encoding a reply is not stable");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  CheckValue(bytes);
  CheckCall(bytes);
  CheckResponse(bytes);
  return 0;
}
