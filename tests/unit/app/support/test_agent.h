#pragma once

#include <QObject>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/encodable_value.h"
#include "engine/method_result.h"
#include "engine/qt/qt_task_runner.h"
#include "engine/queued_messenger.h"

namespace test_support {

// The agent's end of the channel "com.tarvoneth.vpn/method" on a messenger that delivers in
// later turns of the Qt event loop, as the running program's does. It records every call and
// answers each method from its own script: the replies are used in order and the last one
// stays. A method without a script is not implemented.
class TestAgent {
 public:
  // One answer: it gets the call's result and may also keep it to answer later.
  using Reply = std::function<void(std::unique_ptr<engine::MethodResult>)>;

  struct Call {
    std::string method;
    engine::EncodableValue argument;
  };

  TestAgent();
  ~TestAgent();
  TestAgent(const TestAgent&) = delete;
  TestAgent& operator=(const TestAgent&) = delete;

  engine::BinaryMessenger& messenger() { return messenger_; }

  void on(const std::string& method, std::vector<Reply> replies);
  // Forgets the calls and the scripts.
  void reset();

  static Reply text(std::string value);
  static Reply integer(std::int32_t value);
  static Reply error(std::string code);
  static Reply notImplemented();
  // Keeps the result unanswered until answerHeld.
  Reply hold();
  bool holding() const { return held_ != nullptr; }
  void answerHeld(const engine::EncodableValue& value);

  const std::vector<Call>& calls() const { return calls_; }
  // The called methods, in order.
  QStringList methods() const;

 private:
  QObject context_;
  engine::qt::QtTaskRunner runner_;
  engine::QueuedMessenger messenger_;
  std::map<std::string, std::deque<Reply>> script_;
  std::vector<Call> calls_;
  std::unique_ptr<engine::MethodResult> held_;
};

}  // namespace test_support
