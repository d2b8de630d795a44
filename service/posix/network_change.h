#pragma once

#include <cstdint>
#include <span>

namespace service::posix {

// What one rtnetlink message means for a tunnel's health, from the least serious up.
enum class NetworkChange {
  kNone,
  kDefaultRoute,  // the main table's IPv4 or IPv6 default route was added, changed or removed
  kLinkDown,      // the tunnel's interface is no longer up
  kLinkGone,      // the tunnel's interface was deleted
};

// Reads the rtnetlink messages in one datagram (link and route notifications) and returns the
// most serious change for the interface with index `interfaceIndex`. Routes outside the main
// table (wg-quick keeps its own table) and routes that are not a default are no change.
// Anything short or malformed reads as no change.
NetworkChange ClassifyNetlinkDatagram(std::span<const std::uint8_t> datagram, int interfaceIndex);

}  // namespace service::posix
