#pragma once

#include <cstdint>
#include <string>

namespace agent::posix {

// The name of the tunnel's interface in the calling process's network namespace ("trv" and
// eight hex digits). wireguard-go keeps its control socket in /run/wireguard, which every
// network namespace shares: the name carries the namespace's identity so that tunnels in two
// namespaces never collide. The tunnel program and the service both name it with this.
std::string TunnelInterfaceName();

// The tunnel's firewall mark in its wg-quick configuration, which wg-quick also takes as the
// number of the routing table that holds the tunnel's default routes (and names in its policy
// rules). A fixed number, so that the service knows the table and rules of a tunnel whose
// take-down never ran.
inline constexpr std::uint32_t kTunnelTable = 29814;

}  // namespace agent::posix
