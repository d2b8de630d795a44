/*
 * Answers method calls in place of the agent: the constructor puts a handler on the channel that
 * records each call, looks up the method's script and runs the next reply. The factory methods
 * build those replies, and a reply from `hold` parks the result in the object until `answerHeld`.
 */
#include "app/support/test_agent.h"

#include "contract/agent_contract.h"
#include "engine/method_channel.h"

namespace test_support {

TestAgent::TestAgent() : runner_(&context_), messenger_(runner_) {
  engine::MethodChannel(messenger_, contract::agent_channel::kName)
      .SetMethodCallHandler(
          [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            // Recorded before the script is looked up, so a call without a script is counted too.
            calls_.push_back({call.method, call.argument});
            const auto script = script_.find(call.method);
            if (script == script_.end() || script->second.empty()) {
              result->NotImplemented();
              return;
            }
            // Copied, because `pop_front` destroys the queued one. With replies A and B the first
            // call gets A and later calls get B.
            const Reply reply = script->second.front();
            if (script->second.size() > 1) {
              script->second.pop_front();
            }
            reply(std::move(result));
          });
}

TestAgent::~TestAgent() {
  // The handler captures `this`, so it is taken off the channel before the members go.
  engine::MethodChannel(messenger_, contract::agent_channel::kName).SetMethodCallHandler({});
}

void TestAgent::on(const std::string& method, std::vector<Reply> replies) {
  script_[method] = std::deque<Reply>(replies.begin(), replies.end());
}

void TestAgent::reset() {
  script_.clear();
  calls_.clear();
}

TestAgent::Reply TestAgent::text(std::string value) {
  return [value](std::unique_ptr<engine::MethodResult> result) { result->Success(value); };
}

TestAgent::Reply TestAgent::integer(std::int32_t value) {
  return [value](std::unique_ptr<engine::MethodResult> result) { result->Success(value); };
}

TestAgent::Reply TestAgent::error(std::string code) {
  return [code](std::unique_ptr<engine::MethodResult> result) {
    result->Error(code, "refused by the test agent");
  };
}

TestAgent::Reply TestAgent::notImplemented() {
  return [](std::unique_ptr<engine::MethodResult> result) { result->NotImplemented(); };
}

TestAgent::Reply TestAgent::hold() {
  return [this](std::unique_ptr<engine::MethodResult> result) { held_ = std::move(result); };
}

void TestAgent::answerHeld(const engine::EncodableValue& value) {
  if (held_) {
    // Moved out first, so `holding()` is already false while `Success` runs.
    std::unique_ptr<engine::MethodResult> result = std::move(held_);
    result->Success(value);
  }
}

QStringList TestAgent::methods() const {
  QStringList methods;
  for (const Call& call : calls_) {
    methods.append(QString::fromStdString(call.method));
  }
  return methods;
}

}  // namespace test_support
