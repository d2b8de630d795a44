#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "service/posix/handshake_time.h"

namespace service::posix {

// The messages of the kernel's WireGuard generic netlink family that the health watch uses: the
// family's number from the generic netlink controller, then the device's dump
// (WG_CMD_GET_DEVICE) with the latest handshake of each peer. A kernel interface has no control
// socket; this is how its handshakes are read.

// The name of the kernel's WireGuard family.
inline constexpr char kWireGuardFamilyName[] = "wireguard";

// CTRL_CMD_GETFAMILY for the family `name`.
std::vector<std::uint8_t> GenericFamilyRequest(const std::string& name, std::uint32_t sequence);
// The family's number in the controller's answer to the request `sequence`; nothing when the
// answer is an error (a kernel without WireGuard answers ENOENT) or not one at all.
std::optional<std::uint16_t> ParseGenericFamily(std::span<const std::uint8_t> datagram,
                                                std::uint32_t sequence);

// WG_CMD_GET_DEVICE for the interface `interfaceName` (a dump: the kernel may answer in several
// datagrams).
std::vector<std::uint8_t> WireGuardDeviceRequest(std::uint16_t family, std::uint32_t sequence,
                                                 const std::string& interfaceName);

// Reads the device's dump one datagram at a time, for the latest handshake of any peer. The
// datagrams also hold the device's private key and the peers' preshared keys: the reader looks
// at the handshake times only, and wiping the datagrams is the caller's.
class DeviceDumpReader {
 public:
  enum class Progress {
    kMore,    // the dump goes on in the next datagram
    kDone,    // the dump is complete: latest() holds
    kFailed,  // an error answer (no such interface, not a WireGuard one) or a malformed one
  };

  DeviceDumpReader(std::uint16_t family, std::uint32_t sequence)
      : family_(family), sequence_(sequence) {}

  // After kDone or kFailed, the reader stays there.
  Progress Read(std::span<const std::uint8_t> datagram);
  // The latest handshake of any peer; the epoch when none has had one yet.
  WallTime latest() const { return latest_; }

 private:
  bool ReadDevice(std::span<const std::uint8_t> attributes);
  bool ReadPeers(std::span<const std::uint8_t> peers);

  std::uint16_t family_;
  std::uint32_t sequence_;
  Progress progress_ = Progress::kMore;
  WallTime latest_{};
};

}  // namespace service::posix
