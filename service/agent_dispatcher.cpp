#include "service/agent_dispatcher.h"

#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "contract/agent_contract.h"
#include "engine/method_result.h"
#include "engine/standard_method_codec.h"

namespace service {
namespace {

namespace channel = contract::agent_channel;
using engine::StandardMethodCodec::DecodeMethodCall;
using engine::StandardMethodCodec::DecodeResponse;
using engine::StandardMethodCodec::EncodeErrorEnvelope;
namespace tunnel_state = channel::tunnel_state;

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

// removeTunnel's {"retry": "1"}: a recovery's take-down, which keeps the traffic block.
bool IsRetry(const engine::EncodableValue& argument) {
  const auto* map = argument.GetIf<engine::EncodableMap>();
  const std::string* retry = map ? engine::FindText(*map, channel::arg::kRetry) : nullptr;
  return retry != nullptr && *retry == "1";
}

}  // namespace

AgentDispatcher::AgentDispatcher(AgentCalls agent, Authority& authority, ServiceLog& log,
                                 std::function<void(ConnectionId, bool)> ownerChanged,
                                 TunnelGuard guard)
    : agent_(std::move(agent)),
      authority_(authority),
      log_(log),
      ownerChanged_(std::move(ownerChanged)),
      guard_(std::move(guard)) {}

std::vector<std::uint8_t> AgentDispatcher::Refusal(const char* code, const std::string& message) {
  return EncodeErrorEnvelope(code, message, engine::EncodableValue());
}

void AgentDispatcher::Open(ConnectionId connection, const Peer& peer) {
  peers_[connection] = peer;
}

void AgentDispatcher::Close(ConnectionId connection) {
  peers_.erase(connection);
  std::erase_if(watches_,
                [connection](const Watch& watch) { return watch.connection == connection; });
  if (owner_ == connection) {
    TakeDown("the window that brought the tunnel up has gone: taking the tunnel down");
  } else if (blockUp_ && blockHolder_ == connection) {
    // A window that was recovering its tunnel: no tunnel is up, only its block.
    LowerBlock("the window that was reconnecting has gone");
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
  if (call.value().method == channel::method::kWatchTunnel) {
    WatchTunnel(connection, call.value().argument, std::move(reply));
    return;
  }
  if (!ChangesTunnel(call.value().method)) {
    agent_(call.value(), std::make_unique<engine::MethodResult>(std::move(reply)));
    return;
  }
  Authorize(connection, std::move(call).value(), std::move(reply));
}

void AgentDispatcher::WatchTunnel(ConnectionId connection, const engine::EncodableValue& known,
                                  engine::BinaryReply reply) {
  if (!peers_.contains(connection)) {
    return;
  }
  if (connection == owner_ && state_ == tunnel_state::kUp && !healthStarted_) {
    StartHealth();
  }
  const auto* knownState = known.GetIf<std::int32_t>();
  if (knownState == nullptr || *knownState != state_) {
    reply(engine::StandardMethodCodec::EncodeSuccessEnvelope(std::int32_t{state_}));
    return;
  }
  watches_.push_back({connection, std::move(reply)});
}

void AgentDispatcher::SetState(int state) {
  if (state == state_) {
    return;
  }
  state_ = state;
  const auto answer = engine::StandardMethodCodec::EncodeSuccessEnvelope(std::int32_t{state});
  for (auto& watch : std::exchange(watches_, {})) {
    watch.reply(answer);
  }
}

void AgentDispatcher::StartHealth() {
  if (guard_.health == nullptr) {
    return;
  }
  healthStarted_ = true;
  const TunnelHealth::Target target{
      guard_.interfaceName ? guard_.interfaceName() : std::string(),
      grant_ ? grant_->dns : std::string(),
      guard_.program ? guard_.program() : agent::posix::ProcessIdentity{}};
  guard_.health->Start(target, [this, alive = std::weak_ptr<bool>(alive_),
                                run = ++healthRun_](const std::string& why) {
    if (alive.expired() || run != healthRun_ || state_ != tunnel_state::kUp) {
      return;
    }
    log_.Warning() << "the tunnel was lost: " << why;
    SetState(tunnel_state::kLost);
  });
}

void AgentDispatcher::StopHealth() {
  if (!healthStarted_) {
    return;
  }
  healthStarted_ = false;
  ++healthRun_;
  guard_.health->Stop();
}

void AgentDispatcher::RemoveLeftovers() {
  // Only once no tunnel program runs: what is left then holds no tunnel up.
  if (!guard_.removeLeftovers || (guard_.program && guard_.program().pid != 0)) {
    return;
  }
  guard_.removeLeftovers();
}

bool AgentDispatcher::RaiseBlock(ConnectionId holder) {
  const std::string interfaceName = guard_.interfaceName ? guard_.interfaceName() : std::string();
  std::string error;
  if (guard_.block->Raise(BlockRulesFor(*grant_, interfaceName), error)) {
    log_.Info() << "traffic block raised: only " << interfaceName << ", the server "
                << grant_->serverHost << " (udp " << grant_->serverPort << ")"
                << (grant_->controller
                        ? ", the controller " + grant_->controller->address + " (tcp " +
                              std::to_string(grant_->controller->port) + ")"
                        : std::string())
                << (grant_->allowLocalNetwork ? ", the local network" : "") << " and DNS to "
                << grant_->dns << " may leave";
    // A block kept for this window's retry stays kept until a tunnel comes up under it.
    blockKept_ = blockKept_ && blockUp_ && blockHolder_ == holder;
    blockUp_ = true;
    blockHolder_ = holder;
    return true;
  }
  log_.Error() << "the traffic block could not be raised: " << error;
  // An earlier block, kept for this try, goes with the try: the window gives up.
  LowerBlock("its replacement failed");
  return false;
}

bool AgentDispatcher::GuardNewTunnel(ConnectionId connection) {
  if (guard_.block == nullptr) {
    return true;
  }
  if (!grant_ || !grant_->blockTraffic) {
    LowerBlock("the new tunnel goes without one");
    return true;
  }
  return RaiseBlock(connection);
}

void AgentDispatcher::LowerBlock(const std::string& why) {
  if (!blockUp_) {
    return;
  }
  blockUp_ = false;
  blockHolder_ = 0;
  blockKept_ = false;
  std::string error;
  if (guard_.block->Lower(error)) {
    log_.Info() << "traffic block lowered: " << why;
  } else {
    log_.Error() << "the traffic block could not be lowered (" << why << "): " << error;
  }
}

void AgentDispatcher::Follow(const Operation& operation, std::int32_t answer) {
  const std::string& method = operation.call.method;
  if (method == channel::method::kModifyTunnel) {
    if (answer == channel::modify_tunnel::kWritten) {
      // The agent wrote the configuration from this grant, read with the same rules.
      auto read = contract::ReadTunnelGrant(operation.call.argument);
      auto* grant = std::get_if<contract::TunnelGrant>(&read);
      grant_ = grant ? std::optional<contract::TunnelGrant>(std::move(*grant)) : std::nullopt;
    }
    return;
  }
  if (method == channel::method::kToggleTunnel && answer == channel::toggle_tunnel::kUp) {
    StopHealth();
    SetState(tunnel_state::kUp);
    // The block rose before the tunnel (or the tunnel goes without one); it is the tunnel's now.
    blockKept_ = false;
    return;
  }
  const bool retry = method == channel::method::kRemoveTunnel && operation.connection != 0 &&
                     IsRetry(operation.call.argument);
  if (method == channel::method::kToggleTunnel || answer == channel::remove_tunnel::kRemoved) {
    StopHealth();
    SetState(tunnel_state::kDown);
  }
  RemoveLeftovers();
  if (retry) {
    blockKept_ = blockUp_;
  } else if (method == channel::method::kRemoveTunnel) {
    // The service's own take-down leaves a block kept for a window that reconnects.
    if (operation.connection != 0 || !blockKept_ || blockHolder_ != 0) {
      LowerBlock(operation.connection == 0 ? "the service took the tunnel down"
                                           : "the tunnel was removed");
    }
  } else if (!blockKept_) {
    // The user's toggle off, or a first connect that failed.
    LowerBlock("the tunnel went down");
  }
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
  // or ending that tunnel needs no new leave, and closing its connection ends it anyway. So was
  // the window whose reconnect holds the block: taking its own block down needs none either.
  const bool ownTunnel = owner_ == connection && (call.method == channel::method::kToggleTunnel ||
                                                  call.method == channel::method::kRemoveTunnel);
  const bool ownBlock =
      call.method == channel::method::kRemoveTunnel && blockHolder() == connection;
  if (peer->second.uid == 0 || ownTunnel || ownBlock) {
    Enqueue({connection, std::move(call), std::move(reply)});
    return;
  }
  const Peer who = peer->second;
  authority_.Check(who, [this, alive = std::weak_ptr<bool>(alive_), connection, who,
                         call = std::move(call), reply = std::move(reply)](
                            Authority::Decision decision, std::string why) mutable {
    if (alive.expired() || !peers_.contains(connection)) {
      return;  // the window (or the service) went away while it was asked
    }
    if (decision == Authority::Decision::kUnavailable) {
      log_.Warning() << "uid " << who.uid << " (pid " << who.pid << ") could not be "
                     << "checked for " << call.method << ": " << why;
      reply(Refusal(channel::error::kAuthorityUnavailable, "the permission check did not answer"));
      return;
    }
    if (decision != Authority::Decision::kAllowed) {
      log_.Notice() << "uid " << who.uid << " (pid " << who.pid << ") may not " << call.method
                    << ": " << why;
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
    // The block comes first: a tunnel that should have one starts only once it is up, and not
    // at all when it cannot rise.
    if (connection != 0 && operation->call.method == channel::method::kToggleTunnel &&
        state_ == tunnel_state::kDown && !GuardNewTunnel(connection)) {
      // As after any connect that failed, the window owns no tunnel; the service's own take-down
      // clears what the try left (conn.conf).
      SetOwner(0);
      operation->reply(
          Refusal(channel::error::kBlockFailed,
                  "the traffic block could not be raised: the tunnel was not started"));
      TakeDown("the traffic block could not be raised: the tunnel is not started");
      continue;
    }
    running_ = true;
    agent_(operation->call,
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
    Follow(operation, *value);
    if (method == channel::method::kModifyTunnel && *value == channel::modify_tunnel::kWritten &&
        owner_ == 0) {
      // The configuration is this window's now: the tunnel it starts is its own.
      SetOwner(operation.connection);
    } else if (method == channel::method::kToggleTunnel) {
      SetOwner(*value == channel::toggle_tunnel::kUp ? operation.connection : 0);
    } else if (method == channel::method::kRemoveTunnel &&
               (*value == channel::remove_tunnel::kRemoved ||
                (operation.connection == 0 && !peers_.contains(owner_)))) {
      // The service's own take-down for a window that has gone ends its ownership even when
      // there was nothing to remove (a configuration and no tunnel): another take-down would
      // only answer the same, for ever.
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
  log_.Info() << why;
  Enqueue({0, engine::MethodCall{channel::method::kRemoveTunnel, {}}, nullptr});
}

void AgentDispatcher::ClearLeftovers(bool keepBlock) {
  // A crash may have left the block up: the take-down lowers it whether or not it is there.
  blockUp_ = guard_.block != nullptr;
  blockHolder_ = 0;
  blockKept_ = blockUp_ && keepBlock;
  TakeDown(blockKept_ ? "clearing what an earlier run left (tunnel service, conn.conf, the "
                        "tunnel's interface, rules and table); its traffic block stays for the "
                        "window that held it"
                      : "clearing what an earlier run may have left (tunnel service, conn.conf, "
                        "the tunnel's interface, rules and table, traffic block)");
}

void AgentDispatcher::ReleaseKeptBlock(const std::string& why) {
  if (blockKept_ && blockHolder_ == 0) {
    LowerBlock(why);
  }
}

bool AgentDispatcher::Shutdown(std::function<void()> done, bool keepHeldBlock) {
  // A window that holds the block is still connected: it reconnects to the next run, which
  // keeps the block until that window's own replaces it.
  const bool keep = keepHeldBlock && blockUp_ && peers_.contains(blockHolder_);
  if (keep) {
    log_.Info() << "keeping the traffic block for the window's reconnect";
    blockHolder_ = 0;
    blockKept_ = true;
  }
  shuttingDown_ = true;
  const auto down =
      engine::StandardMethodCodec::EncodeSuccessEnvelope(std::int32_t{tunnel_state::kDown});
  for (auto& watch : std::exchange(watches_, {})) {
    watch.reply(down);
  }
  shutdownDone_ = std::move(done);
  TakeDown("stopping: taking the tunnel down");
  return keep;
}

}  // namespace service
