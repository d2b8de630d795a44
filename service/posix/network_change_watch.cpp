#include "service/posix/network_change_watch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace service::posix {

NetworkChangeWatch::NetworkChangeWatch(agent::posix::EpollLoop& loop,
                                       const std::string& interfaceName, Changed changed)
    : interfaceName_(interfaceName),
      changed_(std::move(changed)),
      interfaceIndex_(static_cast<int>(::if_nametoindex(interfaceName.c_str()))),
      socket_(::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE)) {
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  if (!socket_ ||
      ::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error_ = errno;
    socket_.Reset();
  } else {
    watch_ = loop.Watch(socket_.get(), EPOLLIN, [this](std::uint32_t) { Read(); });
  }
  // Subscribed first, looked at second: a change in between is seen either way.
  if (const NetworkChange now = CurrentLinkState(); now != NetworkChange::kNone) {
    initial_ = loop.After(std::chrono::milliseconds(0), [this, now] {
      const Changed notify = changed_;  // the owner may drop this watch from inside
      notify(now);
    });
  }
}

NetworkChange NetworkChangeWatch::CurrentLinkState() const {
  if (interfaceIndex_ == 0 ||
      ::if_nametoindex(interfaceName_.c_str()) != static_cast<unsigned>(interfaceIndex_)) {
    return NetworkChange::kLinkGone;
  }
  const agent::posix::UniqueFd probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  ifreq request{};
  std::strncpy(request.ifr_name, interfaceName_.c_str(), IFNAMSIZ - 1);
  if (probe && ::ioctl(probe.get(), SIOCGIFFLAGS, &request) == 0 &&
      (request.ifr_flags & IFF_UP) == 0) {
    return NetworkChange::kLinkDown;
  }
  return NetworkChange::kNone;
}

void NetworkChangeWatch::Read() {
  std::array<std::uint8_t, 16384> buffer{};
  NetworkChange worst = NetworkChange::kNone;
  for (;;) {
    sockaddr_nl from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(socket_.get(), buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) {
      if (errno == ENOBUFS) {
        // The kernel dropped notifications: look at the link as it is now, and count the
        // default route as changed, since it may have.
        worst = std::max({worst, CurrentLinkState(), NetworkChange::kDefaultRoute});
        continue;
      }
      break;
    }
    // Only the kernel's own notifications (port 0) count.
    if (from.nl_pid != 0) {
      continue;
    }
    worst = std::max(worst, ClassifyNetlinkDatagram({buffer.data(), static_cast<std::size_t>(n)},
                                                    interfaceIndex_));
  }
  if (worst != NetworkChange::kNone) {
    const Changed notify = changed_;  // the owner may drop this watch from inside
    notify(worst);
  }
}

}  // namespace service::posix
