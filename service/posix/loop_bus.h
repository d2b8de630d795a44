#pragma once

#include <systemd/sd-bus.h>

#include "agent/posix/epoll_loop.h"

namespace service::posix {

// The system bus, driven by an epoll loop: its descriptor and its next time-out are watched, and
// sd-bus's queue is processed whenever either fires, so no call ever blocks the loop. Opened on
// demand; a bus that went away is dropped (its pending calls end with an error) and opened
// again by the next user.
class LoopBus {
 public:
  explicit LoopBus(agent::posix::EpollLoop& loop) : loop_(loop) {}
  ~LoopBus();
  LoopBus(const LoopBus&) = delete;
  LoopBus& operator=(const LoopBus&) = delete;

  // The bus, opened first when it is not; nullptr when no system bus can be reached.
  sd_bus* Get();
  // After queueing a call: has the loop watch for what the bus now waits on.
  void Rearm();

 private:
  void Process();
  void Drop();

  agent::posix::EpollLoop& loop_;
  sd_bus* bus_ = nullptr;
  agent::posix::LoopWatch io_;
  agent::posix::LoopWatch timer_;
};

}  // namespace service::posix
