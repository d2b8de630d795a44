#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "agent/posix/service_process.h"

namespace service {

// How closely a tunnel's health is watched. The product runs with the values below; the test
// build of the service passes shorter ones.
struct HealthSettings {
  // A peer whose latest handshake is older than this gets an active check (with a keepalive of
  // 25 s a live peer renews its handshake about every two minutes).
  std::chrono::milliseconds handshakeMaxAge{135000};
  // How long an active check waits for its answer before the peer counts as gone.
  std::chrono::milliseconds activeCheckTimeout{5000};
  // The peer's keepalive period: after a handshake could not be read, the next active check
  // waits at least this long, so that a reader that keeps failing never becomes a stream of
  // checks.
  std::chrono::milliseconds keepalivePeriod{25000};
  // While no handshake can be read at all, an active check at most this often still notices a
  // dead peer.
  std::chrono::milliseconds unreadCheckInterval{60000};
};

// Watches a tunnel that is up and tells once when it has died: its program or interface has
// gone, or an active check through it found no peer. The checks run from the service's loop and
// wake on events (process and link changes, the handshake's age, a resume from sleep, a new
// default route), never on a polling timer of their own.
class TunnelHealth {
 public:
  struct Target {
    std::string interfaceName;  // the tunnel's interface ("trv…")
    std::string dnsAddress;     // the tunnel's DNS server (an IPv4 address), for active checks
    agent::posix::ProcessIdentity program;  // the tunnel program that holds the tunnel up
  };
  using Lost = std::function<void(const std::string& why)>;

  virtual ~TunnelHealth() = default;

  // Starts watching `target` (after the tunnel's first successful probe). `lost` runs at most
  // once, from the loop, with the reason for the log; a later Start replaces the watch.
  virtual void Start(const Target& target, Lost lost) = 0;
  // Stops watching (the tunnel is being taken down); `lost` does not run after this.
  virtual void Stop() = 0;
};

}  // namespace service
