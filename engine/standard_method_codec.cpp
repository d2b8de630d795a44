/*
 * Turns method calls and their replies into bytes and back by placing standard-codec values one
 * after another in a single buffer. A decoder takes them through one ByteReader, so it has to read
 * them in the order the encoder wrote them. The first value that fails ends the decoding with a
 * reason naming the part, and leftover bytes are refused too, so a message counts only when it is
 * consumed whole.
 */
#include "engine/standard_method_codec.h"

#include <utility>

#include "engine/byte_stream.h"
#include "engine/standard_codec.h"

namespace engine::StandardMethodCodec {
namespace {

constexpr std::uint8_t kSuccessEnvelope = 0;
constexpr std::uint8_t kErrorEnvelope = 1;

// T appears only in the return type and cannot be deduced, so callers name it.
template <typename T>
Decoded<T> Refuse(std::string reason) {
  return Decoded<T>::Failure(std::move(reason));
}

}  // namespace

std::vector<std::uint8_t> EncodeMethodCall(const MethodCall& call) {
  std::vector<std::uint8_t> bytes;
  ByteWriter out(bytes);
  // Wrapped as a value so that the name carries its text tag, which DecodeMethodCall checks.
  EncodeValue(EncodableValue(call.method), out);
  EncodeValue(call.argument, out);
  return bytes;
}

Decoded<MethodCall> DecodeMethodCall(std::span<const std::uint8_t> bytes) {
  ByteReader in(bytes);
  auto name = DecodeValue(in);
  if (!name) {
    return Refuse<MethodCall>("method name: " + name.error());
  }
  // Points into the value held by name, which must stay untouched until the string is moved out
  // below.
  auto* text = name.value().GetIf<std::string>();
  if (text == nullptr) {
    return Refuse<MethodCall>("method name is not a text");
  }
  auto argument = DecodeValue(in);
  if (!argument) {
    return Refuse<MethodCall>("argument: " + argument.error());
  }
  if (!in.AtEnd()) {
    return Refuse<MethodCall>("trailing bytes after the argument");
  }
  return MethodCall{std::move(*text), std::move(argument).value()};
}

std::vector<std::uint8_t> EncodeSuccessEnvelope(const EncodableValue& value) {
  std::vector<std::uint8_t> bytes;
  ByteWriter out(bytes);
  out.WriteByte(kSuccessEnvelope);
  EncodeValue(value, out);
  return bytes;
}

std::vector<std::uint8_t> EncodeErrorEnvelope(const std::string& code, const std::string& message,
                                              const EncodableValue& details) {
  std::vector<std::uint8_t> bytes;
  ByteWriter out(bytes);
  out.WriteByte(kErrorEnvelope);
  EncodeValue(EncodableValue(code), out);
  // An empty message travels as null, and DecodeResponse turns null back into an empty string.
  EncodeValue(message.empty() ? EncodableValue() : EncodableValue(message), out);
  EncodeValue(details, out);
  return bytes;
}

std::vector<std::uint8_t> EncodeResponse(const MethodResponse& response) {
  switch (response.kind) {
    case MethodResponse::Kind::kSuccess:
      return EncodeSuccessEnvelope(response.value);
    case MethodResponse::Kind::kError:
      return EncodeErrorEnvelope(response.errorCode, response.errorMessage, response.value);
    case MethodResponse::Kind::kNotImplemented:
      break;
  }
  // No bytes at all cannot be mistaken for the other replies, which start with an envelope byte.
  return {};
}

Decoded<MethodResponse> DecodeResponse(std::span<const std::uint8_t> bytes) {
  // Has to come first: subspan(1) and bytes[0] below need at least one byte.
  if (bytes.empty()) {
    return MethodResponse::NotImplemented();
  }
  // The reader starts past the envelope byte: for the bytes 0, 1 it sees only the tag 1 and the
  // reply is a success holding true.
  ByteReader in(bytes.subspan(1));
  if (bytes[0] == kSuccessEnvelope) {
    auto value = DecodeValue(in);
    if (!value) {
      return Refuse<MethodResponse>("success value: " + value.error());
    }
    if (!in.AtEnd()) {
      return Refuse<MethodResponse>("trailing bytes after the success value");
    }
    return MethodResponse::Success(std::move(value).value());
  }
  if (bytes[0] != kErrorEnvelope) {
    return Refuse<MethodResponse>("unknown envelope");
  }
  auto code = DecodeValue(in);
  if (!code || code.value().GetIf<std::string>() == nullptr) {
    return Refuse<MethodResponse>("error code is missing or not a text");
  }
  auto message = DecodeValue(in);
  if (!message || !(message.value().IsNull() || message.value().GetIf<std::string>())) {
    return Refuse<MethodResponse>("error message is missing or not a text");
  }
  auto details = DecodeValue(in);
  if (!details) {
    return Refuse<MethodResponse>("error details: " + details.error());
  }
  if (!in.AtEnd()) {
    return Refuse<MethodResponse>("trailing bytes after the error details");
  }
  const auto* messageText = message.value().GetIf<std::string>();
  // The code was checked to be a text above, so only the message pointer can be null here.
  return MethodResponse::Error(*code.value().GetIf<std::string>(),
                               messageText ? *messageText : std::string(),
                               std::move(details).value());
}

}  // namespace engine::StandardMethodCodec
