#include "app/main/agent_client.h"

#include "app/failures.h"

namespace app {
namespace {

// Suspends until the channel delivers the reply. Replies always come in a later turn, so
// resuming from the reply callback never runs inside the call itself.
struct ReplyAwaiter {
  engine::MethodChannel channel;
  std::string method;
  engine::EncodableValue argument;
  std::optional<engine::MethodResponse> response;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    channel.InvokeMethod(method, argument, [this, handle](engine::MethodResponse reply) {
      response = std::move(reply);
      handle.resume();
    });
  }
  engine::MethodResponse await_resume() { return std::move(*response); }
};

}  // namespace

AgentClient::AgentClient(engine::BinaryMessenger& messenger) : messenger_(messenger) {}

QCoro::Task<engine::EncodableValue> AgentClient::call(QString method,
                                                      engine::EncodableValue argument) const {
  // A named awaiter: GCC 12 destroys an aggregate-initialised temporary in a co_await twice.
  ReplyAwaiter awaiter{engine::MethodChannel(messenger_, "com.tarvoneth.vpn/method"),
                       method.toStdString(), std::move(argument), std::nullopt};
  engine::MethodResponse reply = co_await awaiter;
  switch (reply.kind) {
    case engine::MethodResponse::Kind::kSuccess:
      co_return std::move(reply.value);
    case engine::MethodResponse::Kind::kError:
      throw RecoverableFailure(RecoverableFailure::Kind::kAgentError,
                               QString::fromStdString(reply.errorCode + ": " + reply.errorMessage));
    case engine::MethodResponse::Kind::kNotImplemented:
      break;
  }
  throw RecoverableFailure(RecoverableFailure::Kind::kMissingHandler,
                           QStringLiteral("No implementation found for method %1 on channel "
                                          "com.tarvoneth.vpn/method")
                               .arg(method));
}

QCoro::Task<QString> AgentClient::callForText(QString method,
                                              engine::EncodableValue argument) const {
  const engine::EncodableValue value = co_await call(method, std::move(argument));
  const auto* text = value.GetIf<std::string>();
  if (text == nullptr) {
    throw ShapeFailure(method + QStringLiteral(" did not answer a text"));
  }
  co_return QString::fromStdString(*text);
}

QCoro::Task<int> AgentClient::callForInt(QString method, engine::EncodableValue argument) const {
  const engine::EncodableValue value = co_await call(method, std::move(argument));
  const auto* number = value.GetIf<std::int32_t>();
  if (number == nullptr) {
    throw ShapeFailure(method + QStringLiteral(" did not answer an integer"));
  }
  co_return *number;
}

}  // namespace app
