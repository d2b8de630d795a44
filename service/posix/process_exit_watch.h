#pragma once

#include <sys/types.h>

#include <functional>

#include "agent/posix/epoll_loop.h"
#include "agent/posix/service_process.h"
#include "agent/posix/unique_fd.h"

namespace service::posix {

// Tells once when a process ends: its pidfd becomes readable in the loop. A process that is
// already gone (its id free or now another process's) is told of in the loop's next turn.
class ProcessExitWatch {
 public:
  ProcessExitWatch(agent::posix::EpollLoop& loop, const agent::posix::ProcessIdentity& process,
                   std::function<void()> exited);
  ProcessExitWatch(const ProcessExitWatch&) = delete;
  ProcessExitWatch& operator=(const ProcessExitWatch&) = delete;

  // The errno when the process could not be watched (no pid, a kernel without pidfds), else 0.
  int error() const { return error_; }

 private:
  void Exited();

  std::function<void()> exited_;
  int error_ = 0;
  agent::posix::UniqueFd pidfd_;
  agent::posix::LoopWatch watch_;  // after pidfd_: removed from the loop before it is closed
};

}  // namespace service::posix
