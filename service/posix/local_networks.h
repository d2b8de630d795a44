#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>

namespace service::posix {

// The local network as the traffic block opens it: the on-link prefixes of the machine's links
// that lie inside the private ranges (10/8, 172.16/12, 192.168/16, 169.254/16, fc00::/7,
// fe80::/10), in their canonical text ("192.168.1.0/24", "fd12:3456::/64"). A global IPv6
// prefix stays out: the network announces it, so a rogue router could announce any public
// prefix as on-link and pull traffic past the tunnel; the hosts of a home network are reached
// on their link-local and unique local addresses.
using LocalNetworks = std::set<std::string>;

// Adds to `networks` the prefixes of the addresses in one rtnetlink datagram (RTM_NEWADDR
// messages, as a dump of RTM_GETADDR or a notice brings them), leaving out the links with the
// indexes `skipped` (loopback, the tunnel). Anything short or malformed is passed over.
void AddLocalNetworks(std::span<const std::uint8_t> datagram, const std::set<int>& skipped,
                      LocalNetworks& networks);

// The local networks of this network namespace now, the tunnel's interface `tunnelInterface`
// and loopback left out; asked of the kernel at once (it answers a dump in the call). Nothing
// when it could not be asked.
LocalNetworks ReadLocalNetworks(const std::string& tunnelInterface);

}  // namespace service::posix
