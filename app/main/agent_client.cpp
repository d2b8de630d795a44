/*
 * Turns each typed agent call into one message on the agent channel, and its reply into a value or
 * an exception. The public methods build an argument and go through callForText() or callForInt(),
 * which check the kind of value that came back; both rest on call(), which suspends in
 * ReplyAwaiter and sorts success, error and unknown method. What an integer answer means differs
 * from method to method, so the callers make their own comparisons. The messenger is held by
 * reference and must outlive the client.
 */
#include "app/main/agent_client.h"

#include <coroutine>
#include <optional>

#include "app/failures.h"
#include "app/model/json_members.h"
#include "contract/agent_contract.h"
#include "engine/method_channel.h"

namespace app {
namespace {

namespace channel = contract::agent_channel;

// Suspends until the channel delivers the reply. Replies always come in a later turn, so
// resuming from the reply callback never runs inside the call itself.
struct ReplyAwaiter {
  engine::MethodChannel channel;
  std::string method;
  engine::EncodableValue argument;
  std::optional<engine::MethodResponse> response;

  bool await_ready() const noexcept { return false; }
  // The callback keeps a pointer to this awaiter, so the awaiter must stay in place until the
  // reply comes; as a local of the suspended call() it does. The response is stored before
  // resume() because await_resume() reads it without a check.
  void await_suspend(std::coroutine_handle<> handle) {
    channel.InvokeMethod(method, argument, [this, handle](engine::MethodResponse reply) {
      response = std::move(reply);
      handle.resume();
    });
  }
  engine::MethodResponse await_resume() { return std::move(*response); }
};

// The failure an error answer stands for: the service's refusals by their codes.
RecoverableFailure::Kind ErrorKind(const std::string& code) {
  using Kind = RecoverableFailure::Kind;
  if (code == channel::error::kNotAuthorized) {
    return Kind::kNotAuthorized;
  }
  if (code == channel::error::kAuthorityUnavailable) {
    return Kind::kAuthorityUnavailable;
  }
  if (code == channel::error::kServiceUnavailable) {
    return Kind::kServiceUnavailable;
  }
  if (code == channel::error::kInUse) {
    return Kind::kInUse;
  }
  if (code == channel::error::kBlockFailed) {
    return Kind::kBlockFailed;
  }
  // A code not listed above still becomes a recoverable failure, of the general kind.
  return Kind::kAgentError;
}

}  // namespace

AgentClient::AgentClient(engine::BinaryMessenger& messenger) : messenger_(messenger) {}

QCoro::Task<QString> AgentClient::getLastServerInfo() const {
  co_return co_await callForText(channel::method::kGetLastServerInfo);
}

QCoro::Task<DeviceInfo> AgentClient::getClientInfo() const {
  const QString info = co_await callForText(channel::method::kGetClientInfo);
  co_return DeviceInfo::fromJson(json::requireObject(json::parse(info), "the client info"));
}

QCoro::Task<bool> AgentClient::modifyTunnel(const QString& privateIp, const Server& server,
                                            const TunnelGuard& guard) const {
  // Everything is copied out of the reference parameters before the first wait, so the caller's
  // objects are not needed while the reply is pending. The flags travel as the texts "1" and "0".
  engine::EncodableMap grant{
      {channel::arg::kPrivateIp, privateIp.toStdString()},
      {channel::arg::kServerInfo, server.toJson().dump()},
      {channel::arg::kBlockTraffic, std::string(guard.blockTraffic ? "1" : "0")},
      {channel::arg::kAllowLocalNetwork, std::string(guard.allowLocalNetwork ? "1" : "0")},
  };
  // With no controller address the key is left out rather than sent empty.
  if (!guard.controllerAddress.isEmpty()) {
    grant.emplace(channel::arg::kControllerAddress, guard.controllerAddress.toStdString());
  }
  // There are three outcomes: a failed write throws, kWritten gives true, and any other number
  // gives false.
  const int answer = co_await callForInt(channel::method::kModifyTunnel, std::move(grant));
  if (answer == channel::modify_tunnel::kWriteFailed) {
    throw RecoverableFailure(
        RecoverableFailure::Kind::kConfigNotWritten,
        QStringLiteral("modifyTunnel: the configuration could not be written"));
  }
  co_return answer == channel::modify_tunnel::kWritten;
}

QCoro::Task<bool> AgentClient::toggleTunnel() const {
  // Only a positive answer counts as up, whereas removeTunnel() reads 0 as its success.
  co_return co_await callForInt(channel::method::kToggleTunnel) > 0;
}

QCoro::Task<bool> AgentClient::removeTunnel(bool retry) const {
  // Stays default-constructed, as in a call without an argument, unless this is a retry.
  engine::EncodableValue argument;
  if (retry) {
    argument = engine::EncodableMap{{channel::arg::kRetry, std::string("1")}};
  }
  co_return co_await callForInt(channel::method::kRemoveTunnel, std::move(argument)) == 0;
}

QCoro::Task<int> AgentClient::watchTunnel(int known) const {
  co_return co_await callForInt(channel::method::kWatchTunnel, static_cast<std::int32_t>(known));
}

QCoro::Task<engine::EncodableValue> AgentClient::call(const char* method,
                                                      engine::EncodableValue argument) const {
  // A named awaiter: GCC 12 destroys an aggregate-initialised temporary in a co_await twice.
  ReplyAwaiter awaiter{engine::MethodChannel(messenger_, channel::kName), method,
                       std::move(argument), std::nullopt};
  engine::MethodResponse reply = co_await awaiter;
  switch (reply.kind) {
    case engine::MethodResponse::Kind::kSuccess:
      co_return std::move(reply.value);
    case engine::MethodResponse::Kind::kError:
      throw RecoverableFailure(ErrorKind(reply.errorCode),
                               QString::fromStdString(reply.errorCode + ": " + reply.errorMessage));
    case engine::MethodResponse::Kind::kNotImplemented:
      break;
  }
  throw RecoverableFailure(RecoverableFailure::Kind::kMissingHandler,
                           QStringLiteral("No implementation found for method %1 on channel %2")
                               .arg(QLatin1String(method), QLatin1String(channel::kName)));
}

// `method` is read again after the wait to word a failure, so it must point to text that lives
// that long.
QCoro::Task<QString> AgentClient::callForText(const char* method) const {
  const engine::EncodableValue value = co_await call(method);
  // Points into `value`, which therefore has to live until the text is converted; null when the
  // answer holds another type.
  const auto* text = value.GetIf<std::string>();
  if (text == nullptr) {
    throw ShapeFailure(QLatin1String(method) + QStringLiteral(" did not answer a text"));
  }
  co_return QString::fromStdString(*text);
}

QCoro::Task<int> AgentClient::callForInt(const char* method,
                                         engine::EncodableValue argument) const {
  const engine::EncodableValue value = co_await call(method, std::move(argument));
  const auto* number = value.GetIf<std::int32_t>();
  if (number == nullptr) {
    throw ShapeFailure(QLatin1String(method) + QStringLiteral(" did not answer an integer"));
  }
  co_return *number;
}

}  // namespace app
