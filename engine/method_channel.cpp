/*
 * Turns method calls into byte messages under one channel name, and byte messages back into calls.
 * An outgoing call is encoded and sent, and its reply is decoded in a wrapper around the caller's
 * handler. An incoming one is decoded and passed on with a MethodResult that holds the reply.
 */
#include "engine/method_channel.h"

#include <utility>

#include "engine/standard_method_codec.h"

namespace engine {

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

void MethodChannel::InvokeMethod(const std::string& method, EncodableValue argument,
                                 MethodReplyHandler onReply) {
  auto message = StandardMethodCodec::EncodeMethodCall(MethodCall{method, std::move(argument)});
  BinaryReply reply;
  if (onReply) {
    // Captures only the handler, not `this`, so the reply may arrive after the channel object is
    // gone.
    reply = [onReply = std::move(onReply)](std::vector<std::uint8_t> bytes) {
      auto response = StandardMethodCodec::DecodeResponse(bytes);
      onReply(response ? std::move(response).value()
                       : MethodResponse::Error("malformed-reply", response.error()));
    };
  }
  messenger_.Send(name_, std::move(message), std::move(reply));
}

void MethodChannel::SetMethodCallHandler(MethodCallHandler handler) {
  if (!handler) {
    messenger_.SetMessageHandler(name_, nullptr);
    return;
  }
  messenger_.SetMessageHandler(
      name_, [handler = std::move(handler)](std::vector<std::uint8_t> message, BinaryReply reply) {
        // Built before decoding, so that a malformed call can be answered through it too.
        auto result = std::make_unique<MethodResult>(std::move(reply));
        auto call = StandardMethodCodec::DecodeMethodCall(message);
        if (!call) {
          result->Error("malformed-call", call.error());
          return;
        }
        handler(call.value(), std::move(result));
      });
}

}  // namespace engine
