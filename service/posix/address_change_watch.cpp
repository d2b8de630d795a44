#include "service/posix/address_change_watch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <utility>

namespace service::posix {

AddressChangeWatch::AddressChangeWatch(agent::posix::EpollLoop& loop, std::function<void()> changed)
    : changed_(std::move(changed)),
      socket_(::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE)) {
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
  if (!socket_ ||
      ::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error_ = errno;
    socket_.Reset();
    return;
  }
  watch_ = loop.Watch(socket_.get(), EPOLLIN, [this](std::uint32_t) { Read(); });
}

void AddressChangeWatch::Read() {
  std::array<std::uint8_t, 8192> buffer{};
  bool changed = false;
  for (;;) {
    sockaddr_nl from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(socket_.get(), buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) {
      if (errno == ENOBUFS) {
        changed = true;  // notices were dropped: any address may have changed
        continue;
      }
      break;
    }
    // Only the kernel's own notices (port 0) count; what they say is read again as a whole.
    changed = changed || (n > 0 && from.nl_pid == 0);
  }
  if (changed) {
    const auto notify = changed_;  // the owner may drop this watch from inside
    notify();
  }
}

}  // namespace service::posix
