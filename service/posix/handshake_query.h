#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "agent/posix/epoll_loop.h"
#include "agent/posix/unique_fd.h"

namespace service::posix {

using WallTime = std::chrono::system_clock::time_point;

// The latest handshake of any peer in a wireguard-go "get=1" reply: the epoch when no peer has
// had one yet, nothing when the reply is not a complete, successful one.
std::optional<WallTime> ParseLatestHandshake(std::string_view reply);

// Asks wireguard-go over its control socket for the latest handshake, without blocking the
// loop: `done` runs once, from the loop, with the time or with nothing when the socket could
// not be asked or did not answer within `timeout`. The reply also holds the interface's private
// key: it is kept in a fixed buffer, read for the handshake only and wiped.
class HandshakeQuery {
 public:
  using Done = std::function<void(std::optional<WallTime>)>;

  HandshakeQuery(agent::posix::EpollLoop& loop, const std::filesystem::path& socket,
                 std::chrono::milliseconds timeout, Done done);
  ~HandshakeQuery();
  HandshakeQuery(const HandshakeQuery&) = delete;
  HandshakeQuery& operator=(const HandshakeQuery&) = delete;

 private:
  void Read();
  void Finish(std::optional<WallTime> latest);

  Done done_;
  std::array<char, 8192> reply_{};
  std::size_t length_ = 0;
  agent::posix::UniqueFd socket_;
  agent::posix::LoopWatch watch_;  // after socket_: removed from the loop before it is closed
  agent::posix::LoopWatch timer_;
};

}  // namespace service::posix
