#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "agent/agent_context.h"
#include "engine/binary_messenger.h"
#include "engine/method_call.h"
#include "service/authority.h"
#include "service/peer.h"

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
class AgentDispatcher {
 public:
  // `ownerChanged` is told when a connection comes to own the tunnel or stops owning it.
  AgentDispatcher(agent::AgentContext& context, Authority& authority, std::ostream& journal,
                  std::function<void(ConnectionId, bool owns)> ownerChanged);

  AgentDispatcher(const AgentDispatcher&) = delete;
  AgentDispatcher& operator=(const AgentDispatcher&) = delete;

  void Open(ConnectionId connection, const Peer& peer);
  // Answers `message` through `reply` exactly once, unless the connection closes first.
  void Call(ConnectionId connection, std::vector<std::uint8_t> message, engine::BinaryReply reply);
  // Forgets the connection and its waiting calls; takes its tunnel down.
  void Close(ConnectionId connection);

  // Takes down what a run before this one left behind (a crash leaves the tunnel up).
  void ClearLeftovers();
  // Takes the tunnel down after the calls already under way, then calls `done`. Later calls
  // are refused as the service going away.
  void Shutdown(std::function<void()> done);

  // The connection that owns the tunnel; 0 for none.
  ConnectionId owner() const { return owner_; }
  // Tunnel calls under way or waiting for their turn.
  std::size_t queued() const { return queue_.size() + (running_ ? 1 : 0); }

 private:
  struct Operation {
    ConnectionId connection = 0;  // 0: the service's own take-down
    engine::MethodCall call;
    engine::BinaryReply reply;
  };

  void Authorize(ConnectionId connection, engine::MethodCall call, engine::BinaryReply reply);
  void Enqueue(Operation operation);
  void RunNext();
  void Finished(const Operation& operation, const std::vector<std::uint8_t>& answer);
  void SetOwner(ConnectionId owner);
  void TakeDown(const std::string& why);
  // The error envelope for a refused call.
  static std::vector<std::uint8_t> Refusal(const char* code, const std::string& message);

  agent::AgentContext& context_;
  Authority& authority_;
  std::ostream& journal_;
  std::function<void(ConnectionId, bool)> ownerChanged_;
  std::map<ConnectionId, Peer> peers_;
  std::deque<Operation> queue_;
  bool running_ = false;
  ConnectionId owner_ = 0;
  bool shuttingDown_ = false;
  std::function<void()> shutdownDone_;
  // Answers that come after the dispatcher has gone (a polkit check or a tunnel wait ended by
  // the service's own shutdown) find this expired.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace service
