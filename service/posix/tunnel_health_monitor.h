#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "agent/posix/epoll_loop.h"
#include "service/posix/loop_bus.h"
#include "service/service_log.h"
#include "service/tunnel_health.h"

namespace service::posix {

// The tunnel's health on Linux, watched from the service's loop by events alone: the tunnel
// program's pidfd, rtnetlink's notices about the interface and the main table's default route,
// a timer at the time the latest handshake (read from wireguard-go's control socket, or from
// the kernel's WireGuard netlink family for a kernel interface) grows too old, and logind's
// resume from sleep. A new default route, an old handshake or a resume run the active check, a
// DNS query to the tunnel's DNS server through the tunnel; a dead program, a gone or downed
// interface or an unanswered check mean the tunnel is lost. While no handshake can be read, the
// active check runs once an interval instead.
class TunnelHealthMonitor final : public TunnelHealth {
 public:
  // `controlFolder`: where wireguard-go keeps its control sockets ("<interface>.sock").
  TunnelHealthMonitor(agent::posix::EpollLoop& loop, LoopBus& bus, ServiceLog& log,
                      HealthSettings settings,
                      std::filesystem::path controlFolder = "/var/run/wireguard");
  ~TunnelHealthMonitor() override;
  TunnelHealthMonitor(const TunnelHealthMonitor&) = delete;
  TunnelHealthMonitor& operator=(const TunnelHealthMonitor&) = delete;

  void Start(const Target& target, Lost lost) override;
  void Stop() override;

 private:
  struct Watch;

  void QueryHandshake(Watch& watch);
  void OnHandshake(Watch& watch,
                   const std::optional<std::chrono::system_clock::time_point>& latest);
  void Check(Watch& watch, const std::string& reason);
  void OnChecked(Watch& watch, bool alive, const std::string& why);
  void Fail(Watch& watch, const std::string& why);

  agent::posix::EpollLoop& loop_;
  ServiceLog& log_;
  LoopBus& bus_;
  const HealthSettings settings_;
  const std::filesystem::path controlFolder_;
  std::shared_ptr<Watch> watch_;
};

}  // namespace service::posix
