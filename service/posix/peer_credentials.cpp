#include "service/posix/peer_credentials.h"

#include <sys/socket.h>

#include "agent/posix/service_process.h"

namespace service::posix {

std::optional<Peer> PeerOf(int socket) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
      size != sizeof credentials) {
    return std::nullopt;
  }
  Peer peer;
  peer.pid = static_cast<std::uint32_t>(credentials.pid);
  peer.uid = credentials.uid;
  // Unknown (a peer in another process namespace has pid 0): polkit then cannot name the
  // process and refuses it.
  peer.startTime =
      credentials.pid > 0 ? agent::posix::ProcessStartTime(credentials.pid).value_or(0) : 0;
  return peer;
}

}  // namespace service::posix
