#pragma once

#include <map>
#include <memory>
#include <string>

#include "agent/posix/epoll_loop.h"
#include "service/agent_dispatcher.h"
#include "service/posix/client_connection.h"
#include "service/service_log.h"

namespace service::posix {

// Accepts windows on the listening socket and serves each one from the loop: its calls go to
// the dispatcher, its answers and events back through its own connection. A client that sends
// a malformed frame, holds too many calls or does not read its answers is dropped (with a
// journal line), and so is one that leaves a frame half sent past the limit; a uid at its
// connection cap gets no more. No client waits for another.
class SocketServer {
 public:
  SocketServer(agent::posix::EpollLoop& loop, agent::posix::UniqueFd listener,
               AgentDispatcher& dispatcher, ServiceLog& log, ConnectionLimits limits = {});
  ~SocketServer();
  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;

  // Takes no more connections (the service is stopping); the open ones stay.
  void StopAccepting();
  // Tells a connection whether it owns the tunnel.
  void NotifyOwner(ConnectionId connection, bool owns);

  std::size_t connections() const { return connections_.size(); }

 private:
  struct Entry {
    std::unique_ptr<ClientConnection> connection;
    agent::posix::LoopWatch watch;
    // Runs while the connection holds part of a frame: it is dropped when the rest is late.
    agent::posix::LoopWatch partialFrame;
  };

  void Accept();
  void OnReady(ConnectionId id, std::uint32_t events);
  void Deliver(ConnectionId id, const Frame& frame, bool answersCall);
  void Drop(ConnectionId id, const std::string& why);
  // Drops the connection in a later turn: it may be in the middle of reading its frames, or the
  // dispatcher in the middle of a call, when an answer finds it must go.
  void DropLater(ConnectionId id, const std::string& why);
  void Watch(ConnectionId id);
  // Starts the partial frame's limit when one began, ends it when none is held.
  void TimePartialFrame(ConnectionId id);

  agent::posix::EpollLoop& loop_;
  agent::posix::UniqueFd listener_;
  agent::posix::LoopWatch listenWatch_;
  agent::posix::LoopWatch resumeTimer_;
  bool stopped_ = false;
  AgentDispatcher& dispatcher_;
  ServiceLog& log_;
  ConnectionLimits limits_;
  std::map<ConnectionId, Entry> connections_;
  std::map<std::uint32_t, std::size_t> perUid_;
  ConnectionId nextId_ = 1;
  // Replies that come after the server has gone find this expired.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace service::posix
