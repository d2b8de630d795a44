#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contract/tunnel_grant.h"
#include "engine/binary_messenger.h"
#include "engine/method_call.h"
#include "engine/method_result.h"
#include "service/authority.h"
#include "service/peer.h"
#include "service/service_log.h"
#include "service/traffic_block.h"
#include "service/tunnel_health.h"

namespace service {

// The agent channel as the service serves it to many windows at once. Each call arrives as the
// channel's encoded bytes from one connection and is answered with the channel's encoded reply.
//
// - getClientInfo and getLastServerInfo run at once, for anyone.
// - modifyTunnel, toggleTunnel and removeTunnel change the tunnel: root may, anyone else only
//   once the authority allows it. They run one at a time, in the order they were allowed.
// - The tunnel belongs to the connection that brought it up (or wrote its configuration). Other
//   connections' changes are refused with "in use"; the owner, allowed once, toggles and
//   removes its own tunnel without asking again. When the owner's connection closes, the service
//   takes the tunnel down itself.
// - watchTunnel is answered by the dispatcher itself, for anyone and never behind the tunnel
//   calls: at once when the caller's state is stale, else when the state changes. The owner's
//   watch while the tunnel is up starts the health watch, whose loss turns the state to kLost.
// - The traffic block comes up before a tunnel whose configuration asked for it: a toggleTunnel
//   that would start one runs only once the block is up, and is refused with "block-failed"
//   when it cannot rise. It goes with every take-down but a recovery's (removeTunnel with
//   "retry"), which keeps it until that window's next try replaces it, it gives up or its
//   connection closes.
class AgentDispatcher {
 public:
  // Runs one agent method (the agent's HandleAgentCall over the service's context).
  using AgentCalls =
      std::function<void(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult>)>;

  // What guards the tunnel beside the agent. The block and the health watch may be null (none);
  // the functions name the machine's side of the tunnel that is up.
  struct TunnelGuard {
    TrafficBlock* block = nullptr;
    TunnelHealth* health = nullptr;
    std::function<std::string()> interfaceName;
    // The tunnel program; pid 0 when none runs.
    std::function<agent::posix::ProcessIdentity()> program;
    // Removes what a tunnel that nothing holds up any more left behind (an interface, its
    // routing rules and table); may be null.
    std::function<void()> removeLeftovers;
  };

  // `ownerChanged` is told when a connection comes to own the tunnel or stops owning it.
  AgentDispatcher(AgentCalls agent, Authority& authority, ServiceLog& log,
                  std::function<void(ConnectionId, bool owns)> ownerChanged, TunnelGuard guard);

  AgentDispatcher(const AgentDispatcher&) = delete;
  AgentDispatcher& operator=(const AgentDispatcher&) = delete;

  void Open(ConnectionId connection, const Peer& peer);
  // Answers `message` through `reply` exactly once, unless the connection closes first.
  void Call(ConnectionId connection, std::vector<std::uint8_t> message, engine::BinaryReply reply);
  // Forgets the connection, its waiting calls and watches; takes its tunnel (and the traffic
  // block it holds) down.
  void Close(ConnectionId connection);

  // Takes down what a run before this one left behind (a crash leaves the tunnel and the traffic
  // block up). With `keepBlock` (the last run kept its block for a window that reconnects) the
  // block stays up, held for nobody, until a window's own block replaces it or
  // ReleaseKeptBlock() comes.
  void ClearLeftovers(bool keepBlock = false);
  // Lowers a block kept from the last run that no window has taken over; `why` goes to the
  // journal.
  void ReleaseKeptBlock(const std::string& why =
                            "no window came back for the block kept from "
                            "the last run");
  // Takes the tunnel down after the calls already under way, then calls `done`. Waiting watches
  // are answered kDown; later calls are refused as the service going away. With
  // `keepHeldBlock`, a block held by a window that is still connected stays up for that window's
  // reconnect to the next run; true when one was kept.
  bool Shutdown(std::function<void()> done, bool keepHeldBlock = false);

  // The connection that owns the tunnel; 0 for none.
  ConnectionId owner() const { return owner_; }
  // Tunnel calls under way or waiting for their turn.
  std::size_t queued() const { return queue_.size() + (running_ ? 1 : 0); }
  // The tunnel's state as watchTunnel answers it.
  int tunnelState() const { return state_; }
  // The connection whose tunnel the traffic block is up for; 0 when the block is down.
  ConnectionId blockHolder() const { return blockUp_ ? blockHolder_ : 0; }
  // Who is at the other end of an open connection.
  std::optional<Peer> peer(ConnectionId connection) const {
    const auto it = peers_.find(connection);
    return it == peers_.end() ? std::nullopt : std::optional<Peer>(it->second);
  }

 private:
  struct Operation {
    ConnectionId connection = 0;  // 0: the service's own take-down
    engine::MethodCall call;
    engine::BinaryReply reply;
  };

  struct Watch {
    ConnectionId connection = 0;
    engine::BinaryReply reply;
  };

  void WatchTunnel(ConnectionId connection, const engine::EncodableValue& known,
                   engine::BinaryReply reply);
  void SetState(int state);
  // What a finished tunnel call means for the state, the health watch and the block.
  void Follow(const Operation& operation, std::int32_t answer);
  void StartHealth();
  void StopHealth();
  void RemoveLeftovers();
  // Raises the block for `holder`'s tunnel from the grant; false when it cannot rise.
  bool RaiseBlock(ConnectionId holder);
  // Before a toggleTunnel that starts a tunnel: the block for it, or none when its grant asked
  // for none. False when the block it needs cannot rise.
  bool GuardNewTunnel(ConnectionId connection);
  void LowerBlock(const std::string& why);
  void Authorize(ConnectionId connection, engine::MethodCall call, engine::BinaryReply reply);
  void Enqueue(Operation operation);
  void RunNext();
  void Finished(const Operation& operation, const std::vector<std::uint8_t>& answer);
  void SetOwner(ConnectionId owner);
  void TakeDown(const std::string& why);
  // The error envelope for a refused call.
  static std::vector<std::uint8_t> Refusal(const char* code, const std::string& message);

  AgentCalls agent_;
  Authority& authority_;
  ServiceLog& log_;
  std::function<void(ConnectionId, bool)> ownerChanged_;
  std::map<ConnectionId, Peer> peers_;
  std::deque<Operation> queue_;
  bool running_ = false;
  ConnectionId owner_ = 0;
  bool shuttingDown_ = false;
  std::function<void()> shutdownDone_;
  TunnelGuard guard_;
  int state_ = 0;  // contract::agent_channel::tunnel_state
  std::vector<Watch> watches_;
  // The configuration the last modifyTunnel wrote, for the block and the health watch.
  std::optional<contract::TunnelGrant> grant_;
  bool healthStarted_ = false;
  // Counts the health watch's starts, so that a loss from an earlier one is not taken for news.
  std::uint64_t healthRun_ = 0;
  bool blockUp_ = false;
  ConnectionId blockHolder_ = 0;
  // The block stays for the holder's next try (a recovery's take-down kept it), or, with no
  // holder, for a window of the last run's that reconnects.
  bool blockKept_ = false;
  // Answers that come after the dispatcher has gone (a polkit check or a tunnel wait ended by
  // the service's own shutdown) find this expired.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace service
