#pragma once

#include <string>

namespace agent::posix {

// The name of the tunnel's interface in the calling process's network namespace ("trv" and
// eight hex digits). wireguard-go keeps its control socket in /run/wireguard, which every
// network namespace shares: the name carries the namespace's identity so that tunnels in two
// namespaces never collide. The tunnel program and the service both name it with this.
std::string TunnelInterfaceName();

}  // namespace agent::posix
