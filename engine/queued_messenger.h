#pragma once

#include <memory>
#include <string>

#include "engine/binary_messenger.h"
#include "engine/task_runner.h"

namespace engine {

// The messenger of an engine: it keeps the channel handlers and hands every delivery, both
// ways, to the engine's task runner. Deliveries still queued when the messenger is destroyed
// are dropped.
class QueuedMessenger final : public BinaryMessenger {
 public:
  explicit QueuedMessenger(TaskRunner& runner);
  ~QueuedMessenger() override;

  QueuedMessenger(const QueuedMessenger&) = delete;
  QueuedMessenger& operator=(const QueuedMessenger&) = delete;

  void Send(const std::string& channel, std::vector<std::uint8_t> message,
            BinaryReply reply) override;
  void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace engine
