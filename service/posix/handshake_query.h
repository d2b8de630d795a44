#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "agent/posix/epoll_loop.h"
#include "agent/posix/unique_fd.h"
#include "service/posix/handshake_time.h"

namespace service::posix {

// One read of a tunnel's latest handshake, without blocking the loop: `done` runs once, from the
// loop, with the time (the epoch when no peer has had one yet) or with nothing when it could not
// be read within the time allowed. Dropping the query stops it; `done` does not run then.
class HandshakeQuery {
 public:
  using Done = std::function<void(std::optional<WallTime>)>;

  virtual ~HandshakeQuery() = default;
  HandshakeQuery(const HandshakeQuery&) = delete;
  HandshakeQuery& operator=(const HandshakeQuery&) = delete;

 protected:
  HandshakeQuery(agent::posix::EpollLoop& loop, Done done);

  // Watches `socket_` for the answer, which Read takes, and finishes with nothing after
  // `timeout`; a request that was not `sent` finishes with nothing in the loop's next turn.
  void Begin(bool sent, std::chrono::milliseconds timeout);
  // Closes the socket, wipes what it received and tells; the last thing a query does, as the
  // owner may drop it from inside `done`.
  void Finish(std::optional<WallTime> latest);

  agent::posix::UniqueFd socket_;

 private:
  virtual void Read() = 0;
  // Overwrites whatever the answer put in memory (it may hold private keys).
  virtual void Wipe() = 0;

  agent::posix::EpollLoop& loop_;
  Done done_;
  agent::posix::LoopWatch watch_;  // after socket_: removed from the loop before it is closed
  agent::posix::LoopWatch timer_;
};

// Reads the latest handshake of the tunnel `interfaceName`: from wireguard-go's control socket
// ("<interface>.sock" in `controlFolder`) when there is one, else from the kernel's WireGuard
// netlink family, which a kernel interface answers.
std::unique_ptr<HandshakeQuery> QueryLatestHandshake(agent::posix::EpollLoop& loop,
                                                     const std::filesystem::path& controlFolder,
                                                     const std::string& interfaceName,
                                                     std::chrono::milliseconds timeout,
                                                     HandshakeQuery::Done done);

}  // namespace service::posix
