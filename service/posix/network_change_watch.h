#pragma once

#include <functional>
#include <string>

#include "agent/posix/epoll_loop.h"
#include "agent/posix/unique_fd.h"
#include "service/posix/network_change.h"

namespace service::posix {

// Watches rtnetlink's link and route groups for one interface: `changed` runs from the loop
// when the interface goes or goes down, or the main table's default route changes. The
// interface is looked up when the watch starts; one that is already missing or down is told of
// in the loop's next turn.
class NetworkChangeWatch {
 public:
  using Changed = std::function<void(NetworkChange)>;

  NetworkChangeWatch(agent::posix::EpollLoop& loop, const std::string& interfaceName,
                     Changed changed);
  NetworkChangeWatch(const NetworkChangeWatch&) = delete;
  NetworkChangeWatch& operator=(const NetworkChangeWatch&) = delete;

  // The errno when the netlink socket could not be opened, else 0.
  int error() const { return error_; }

 private:
  // The interface's state as it is now (after a lost notification or at the start).
  NetworkChange CurrentLinkState() const;
  void Read();

  std::string interfaceName_;
  Changed changed_;
  int interfaceIndex_ = 0;
  int error_ = 0;
  agent::posix::UniqueFd socket_;
  agent::posix::LoopWatch watch_;  // after socket_: removed from the loop before it is closed
  agent::posix::LoopWatch initial_;
};

}  // namespace service::posix
