#include "service/agent_dispatcher.h"

#include <memory>
#include <optional>
#include <utility>

#include "agent/agent_channel.h"
#include "contract/agent_contract.h"
#include "engine/method_result.h"
#include "engine/standard_method_codec.h"

namespace service {
namespace {

namespace channel = contract::agent_channel;
using engine::StandardMethodCodec::DecodeMethodCall;
using engine::StandardMethodCodec::DecodeResponse;
using engine::StandardMethodCodec::EncodeErrorEnvelope;

bool ChangesTunnel(const std::string& method) {
  return method == channel::method::kModifyTunnel || method == channel::method::kToggleTunnel ||
         method == channel::method::kRemoveTunnel;
}

// The integer a tunnel method answered, if it answered one.
std::optional<std::int32_t> AnsweredInteger(const std::vector<std::uint8_t>& answer) {
  const auto response = DecodeResponse(answer);
  if (!response || response.value().kind != engine::MethodResponse::Kind::kSuccess) {
    return std::nullopt;
  }
  const auto* value = response.value().value.GetIf<std::int32_t>();
  return value ? std::optional<std::int32_t>(*value) : std::nullopt;
}

}  // namespace

AgentDispatcher::AgentDispatcher(agent::AgentContext& context, Authority& authority,
                                 std::ostream& journal,
                                 std::function<void(ConnectionId, bool)> ownerChanged)
    : context_(context),
      authority_(authority),
      journal_(journal),
      ownerChanged_(std::move(ownerChanged)) {}

std::vector<std::uint8_t> AgentDispatcher::Refusal(const char* code, const std::string& message) {
  return EncodeErrorEnvelope(code, message, engine::EncodableValue());
}

void AgentDispatcher::Open(ConnectionId connection, const Peer& peer) {
  peers_[connection] = peer;
}

void AgentDispatcher::Close(ConnectionId connection) {
  peers_.erase(connection);
  if (owner_ == connection) {
    TakeDown("the window that brought the tunnel up has gone: taking the tunnel down");
  }
}

void AgentDispatcher::Call(ConnectionId connection, std::vector<std::uint8_t> message,
                           engine::BinaryReply reply) {
  auto call = DecodeMethodCall(message);
  if (!call) {
    reply(EncodeErrorEnvelope("malformed-call", call.error(), engine::EncodableValue()));
    return;
  }
  if (shuttingDown_) {
    reply(Refusal(channel::error::kServiceUnavailable, "the VPN service is stopping"));
    return;
  }
  if (!ChangesTunnel(call.value().method)) {
    agent::HandleAgentCall(context_, call.value(),
                           std::make_unique<engine::MethodResult>(std::move(reply)));
    return;
  }
  Authorize(connection, std::move(call).value(), std::move(reply));
}

void AgentDispatcher::Authorize(ConnectionId connection, engine::MethodCall call,
                                engine::BinaryReply reply) {
  const auto peer = peers_.find(connection);
  if (peer == peers_.end()) {
    return;
  }
  // Refused before anyone is asked for a password: the answer could only be "in use".
  if (owner_ != 0 && owner_ != connection && peers_.contains(owner_)) {
    reply(Refusal(channel::error::kInUse, "another window's tunnel is up"));
    return;
  }
  // The owner was allowed when it brought the tunnel up (or wrote its configuration); starting
  // or ending that tunnel needs no new leave, and closing its connection ends it anyway.
  const bool ownTunnel = owner_ == connection && (call.method == channel::method::kToggleTunnel ||
                                                  call.method == channel::method::kRemoveTunnel);
  if (peer->second.uid == 0 || ownTunnel) {
    Enqueue({connection, std::move(call), std::move(reply)});
    return;
  }
  const Peer who = peer->second;
  authority_.Check(
      who, [this, alive = std::weak_ptr<bool>(alive_), connection, who, call = std::move(call),
            reply = std::move(reply)](bool allowed, std::string why) mutable {
        if (alive.expired() || !peers_.contains(connection)) {
          return;  // the window (or the service) went away while it was asked
        }
        if (!allowed) {
          journal_ << "tarvonethd: uid " << who.uid << " (pid " << who.pid << ") may not "
                   << call.method << ": " << why << std::endl;
          reply(Refusal(channel::error::kNotAuthorized, "not allowed to control the VPN"));
          return;
        }
        Enqueue({connection, std::move(call), std::move(reply)});
      });
}

void AgentDispatcher::Enqueue(Operation operation) {
  queue_.push_back(std::move(operation));
  RunNext();
}

void AgentDispatcher::RunNext() {
  while (!running_ && !queue_.empty()) {
    auto operation = std::make_shared<Operation>(std::move(queue_.front()));
    queue_.pop_front();
    const ConnectionId connection = operation->connection;
    if (connection != 0 && !peers_.contains(connection)) {
      continue;  // its window has gone
    }
    if (connection != 0 && owner_ != 0 && owner_ != connection) {
      operation->reply(Refusal(channel::error::kInUse, "another window's tunnel is up"));
      continue;
    }
    running_ = true;
    agent::HandleAgentCall(
        context_, operation->call,
        std::make_unique<engine::MethodResult>([this, alive = std::weak_ptr<bool>(alive_),
                                                operation](std::vector<std::uint8_t> answer) {
          if (!alive.expired()) {
            Finished(*operation, answer);
          }
        }));
  }
  if (!running_ && queue_.empty() && shutdownDone_) {
    std::exchange(shutdownDone_, nullptr)();
  }
}

void AgentDispatcher::Finished(const Operation& operation,
                               const std::vector<std::uint8_t>& answer) {
  running_ = false;
  const std::string& method = operation.call.method;
  if (const auto value = AnsweredInteger(answer)) {
    if (method == channel::method::kModifyTunnel && *value == 1 && owner_ == 0) {
      // The configuration is this window's now: the tunnel it starts is its own.
      SetOwner(operation.connection);
    } else if (method == channel::method::kToggleTunnel) {
      SetOwner(*value == 1 ? operation.connection : 0);
    } else if (method == channel::method::kRemoveTunnel && *value == 0) {
      SetOwner(0);
    }
  }
  if (operation.reply) {
    operation.reply(answer);
  }
  if (owner_ != 0 && !peers_.contains(owner_)) {
    TakeDown("the window that brought the tunnel up has gone: taking the tunnel down");
    return;
  }
  RunNext();
}

void AgentDispatcher::SetOwner(ConnectionId owner) {
  if (owner == owner_) {
    return;
  }
  const ConnectionId previous = std::exchange(owner_, owner);
  if (previous != 0 && peers_.contains(previous) && ownerChanged_) {
    ownerChanged_(previous, false);
  }
  if (owner != 0 && ownerChanged_) {
    ownerChanged_(owner, true);
  }
}

void AgentDispatcher::TakeDown(const std::string& why) {
  journal_ << "tarvonethd: " << why << std::endl;
  Enqueue({0, engine::MethodCall{channel::method::kRemoveTunnel, {}}, nullptr});
}

void AgentDispatcher::ClearLeftovers() {
  TakeDown("clearing what an earlier run may have left (tunnel service, conn.conf)");
}

void AgentDispatcher::Shutdown(std::function<void()> done) {
  shuttingDown_ = true;
  shutdownDone_ = std::move(done);
  TakeDown("stopping: taking the tunnel down");
}

}  // namespace service
