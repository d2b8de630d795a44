#pragma once

#include <optional>

#include "service/peer.h"

namespace service::posix {

// The process at the other end of a connected Unix socket, from the kernel's record of it
// (SO_PEERCRED) and the process's start time in /proc. Nothing when the kernel gives none.
std::optional<Peer> PeerOf(int socket);

}  // namespace service::posix
