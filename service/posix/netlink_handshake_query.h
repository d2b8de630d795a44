#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "service/posix/handshake_query.h"
#include "service/posix/wireguard_netlink.h"

namespace service::posix {

// Asks the kernel's WireGuard netlink family for a kernel interface's latest handshake: first
// the family's number, then the device's dump. A kernel without WireGuard, or an interface that
// is not a kernel WireGuard one, is a read that failed. The dump holds the interface's private
// key: each datagram is read for the handshakes only and wiped at once.
class NetlinkHandshakeQuery final : public HandshakeQuery {
 public:
  NetlinkHandshakeQuery(agent::posix::EpollLoop& loop, std::string interfaceName,
                        std::chrono::milliseconds timeout, Done done);
  ~NetlinkHandshakeQuery() override;

 private:
  void Read() override;
  void Wipe() override;
  // Takes one datagram: false when the query has finished.
  bool Take(std::span<const std::uint8_t> datagram);
  bool Send(const std::vector<std::uint8_t>& request);

  std::string interfaceName_;
  std::optional<DeviceDumpReader> dump_;  // from the family's answer on
  // A dump's datagrams are at most 32 KiB when the reader's buffer takes that much.
  std::array<std::uint8_t, 32768> datagram_{};
};

}  // namespace service::posix
