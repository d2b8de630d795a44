#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

#include "service/posix/handshake_query.h"

namespace service::posix {

// The latest handshake of any peer in a wireguard-go "get=1" reply: the epoch when no peer has
// had one yet, nothing when the reply is not a complete, successful one.
std::optional<WallTime> ParseLatestHandshake(std::string_view reply);

// Asks wireguard-go over its control socket for the latest handshake. The reply also holds the
// interface's private key: it is kept in a fixed buffer, read for the handshake only and wiped.
class UapiHandshakeQuery final : public HandshakeQuery {
 public:
  UapiHandshakeQuery(agent::posix::EpollLoop& loop, const std::filesystem::path& socket,
                     std::chrono::milliseconds timeout, Done done);
  ~UapiHandshakeQuery() override;

 private:
  void Read() override;
  void Wipe() override;

  std::array<char, 8192> reply_{};
  std::size_t length_ = 0;
};

}  // namespace service::posix
