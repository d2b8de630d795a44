#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/binary_messenger.h"
#include "engine/method_call.h"
#include "engine/method_result.h"

namespace engine {

using MethodCallHandler =
    std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;
using MethodReplyHandler = std::function<void(MethodResponse response)>;

// A named channel on a messenger that carries method calls in the standard method codec.
// The channel object is a thin view: dropping it leaves its handler registered with the
// messenger.
class MethodChannel {
 public:
  MethodChannel(BinaryMessenger& messenger, std::string name);

  const std::string& name() const { return name_; }

  // Sends a call; `onReply` (may be empty) gets exactly one response. A reply that cannot be
  // decoded arrives as the error "malformed-reply".
  void InvokeMethod(const std::string& method, EncodableValue argument, MethodReplyHandler onReply);

  // Installs the handler of incoming calls (an empty handler removes it). A call that cannot
  // be decoded is answered with the error "malformed-call" and never reaches the handler.
  void SetMethodCallHandler(MethodCallHandler handler);

 private:
  BinaryMessenger& messenger_;
  std::string name_;
};

}  // namespace engine
