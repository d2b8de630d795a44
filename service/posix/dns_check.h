#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "agent/posix/epoll_loop.h"
#include "agent/posix/unique_fd.h"

namespace service::posix {

// A DNS query for the root's name servers ("." NS, recursion desired) with the id `id`: small,
// and every resolver answers it from its cache.
std::vector<std::uint8_t> DnsQuery(std::uint16_t id);
// Whether `datagram` is a DNS reply (of any result code) to the query with the id `id`.
bool IsDnsReplyTo(std::span<const std::uint8_t> datagram, std::uint16_t id);

// The active check of a tunnel: one DNS query to the tunnel's DNS server, sent through the
// tunnel's interface (SO_BINDTODEVICE) from the loop. Any reply to it means the peer is there,
// whatever it says; the query is sent again halfway, and no reply within `timeout` means the
// peer is gone. `done` runs once, from the loop, with the verdict and, when gone, the reason.
class DnsCheck {
 public:
  using Done = std::function<void(bool alive, const std::string& why)>;

  DnsCheck(agent::posix::EpollLoop& loop, const std::string& interfaceName,
           const std::string& dnsAddress, std::chrono::milliseconds timeout, Done done);
  DnsCheck(const DnsCheck&) = delete;
  DnsCheck& operator=(const DnsCheck&) = delete;

 private:
  bool Send();
  void Read();
  void Finish(bool alive, const std::string& why);

  agent::posix::EpollLoop& loop_;
  std::string interfaceName_;
  std::string dnsAddress_;
  std::chrono::milliseconds timeout_;
  Done done_;
  std::uint16_t id_ = 0;
  agent::posix::UniqueFd socket_;
  agent::posix::LoopWatch watch_;  // after socket_: removed from the loop before it is closed
  agent::posix::LoopWatch timer_;
};

}  // namespace service::posix
