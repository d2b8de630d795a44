#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

// Answers one message. The first call delivers the reply; later calls are ignored. A reply that
// is dropped without being called answers with the empty message.
using BinaryReply = std::function<void(std::vector<std::uint8_t> reply)>;
using BinaryMessageHandler =
    std::function<void(std::vector<std::uint8_t> message, BinaryReply reply)>;

// Named channels carrying bytes between the app and the native side. Every message and every
// reply is delivered in a later turn of the UI thread's event loop, never by a direct call.
class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;

  // Delivers `message` to the channel's handler; `reply` (may be empty) gets its answer. With no
  // handler on the channel the answer is the empty message.
  virtual void Send(const std::string& channel, std::vector<std::uint8_t> message,
                    BinaryReply reply) = 0;
  // Installs the handler of a channel, replacing any earlier one; an empty handler removes it.
  virtual void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

}  // namespace engine
