#pragma once

#include <functional>

#include "agent/posix/epoll_loop.h"
#include "agent/posix/unique_fd.h"

namespace service::posix {

// Watches rtnetlink's address groups: `changed` runs from the loop after an address was added
// to or removed from any link (once for all the notices that arrived together, and also when
// the kernel had to drop some).
class AddressChangeWatch {
 public:
  AddressChangeWatch(agent::posix::EpollLoop& loop, std::function<void()> changed);
  AddressChangeWatch(const AddressChangeWatch&) = delete;
  AddressChangeWatch& operator=(const AddressChangeWatch&) = delete;

  // The errno when the netlink socket could not be opened, else 0.
  int error() const { return error_; }

 private:
  void Read();

  std::function<void()> changed_;
  int error_ = 0;
  agent::posix::UniqueFd socket_;
  agent::posix::LoopWatch watch_;  // after socket_: removed from the loop before it is closed
};

}  // namespace service::posix
