#pragma once

#include <QCoroTask>
#include <QString>
#include <coroutine>
#include <optional>

#include "engine/binary_messenger.h"
#include "engine/encodable_value.h"
#include "engine/method_channel.h"

namespace app {

// The app's side of the agent channel. Each call is awaited; the reply arrives in a later turn
// of the event loop. An error answer is a RecoverableFailure (agent error); a method the agent
// does not know is one too (missing handler).
class AgentClient {
 public:
  explicit AgentClient(engine::BinaryMessenger& messenger);

  QCoro::Task<engine::EncodableValue> call(QString method,
                                           engine::EncodableValue argument = {}) const;
  // A call whose answer must be a text or a 32-bit integer (else a ShapeFailure).
  QCoro::Task<QString> callForText(QString method, engine::EncodableValue argument = {}) const;
  QCoro::Task<int> callForInt(QString method, engine::EncodableValue argument = {}) const;

 private:
  engine::BinaryMessenger& messenger_;
};

}  // namespace app
