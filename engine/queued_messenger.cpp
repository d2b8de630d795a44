#include "engine/queued_messenger.h"

#include <map>
#include <utility>

namespace engine {

struct QueuedMessenger::State {
  explicit State(TaskRunner& r) : runner(r) {}

  TaskRunner& runner;
  std::map<std::string, BinaryMessageHandler, std::less<>> handlers;
};

namespace {

// Shared by every copy of one reply function: the first answer is queued for the sender,
// later ones are ignored, and if the last copy goes unanswered the sender gets the empty reply.
class PendingReply {
 public:
  PendingReply(std::weak_ptr<void> alive, TaskRunner& runner, BinaryReply deliver)
      : alive_(std::move(alive)), runner_(runner), deliver_(std::move(deliver)) {}
  ~PendingReply() { Answer({}); }

  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void Answer(std::vector<std::uint8_t> bytes) {
    if (answered_) {
      return;
    }
    answered_ = true;
    if (!deliver_ || alive_.expired()) {
      return;
    }
    runner_.PostTask([alive = alive_, deliver = std::move(deliver_), bytes = std::move(bytes)] {
      if (!alive.expired()) {
        deliver(bytes);
      }
    });
  }

 private:
  std::weak_ptr<void> alive_;
  TaskRunner& runner_;
  BinaryReply deliver_;
  bool answered_ = false;
};

}  // namespace

QueuedMessenger::QueuedMessenger(TaskRunner& runner) : state_(std::make_shared<State>(runner)) {}

QueuedMessenger::~QueuedMessenger() = default;

void QueuedMessenger::Send(const std::string& channel, std::vector<std::uint8_t> message,
                           BinaryReply reply) {
  std::weak_ptr<State> weak = state_;
  state_->runner.PostTask(
      [weak, channel, message = std::move(message), reply = std::move(reply)]() mutable {
        const auto state = weak.lock();
        if (!state) {
          return;
        }
        auto pending = std::make_shared<PendingReply>(state, state->runner, std::move(reply));
        const auto it = state->handlers.find(channel);
        if (it == state->handlers.end()) {
          pending->Answer({});
          return;
        }
        // A copy, so that a handler may replace or remove itself while it runs.
        const BinaryMessageHandler handler = it->second;
        handler(std::move(message),
                [pending](std::vector<std::uint8_t> bytes) { pending->Answer(std::move(bytes)); });
      });
}

void QueuedMessenger::SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) {
  if (handler) {
    state_->handlers[channel] = std::move(handler);
  } else {
    state_->handlers.erase(channel);
  }
}

}  // namespace engine
