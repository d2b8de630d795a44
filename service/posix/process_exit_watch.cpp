#include "service/posix/process_exit_watch.h"

#include <sys/epoll.h>

#include <cerrno>
#include <utility>

namespace service::posix {

ProcessExitWatch::ProcessExitWatch(agent::posix::EpollLoop& loop,
                                   const agent::posix::ProcessIdentity& process,
                                   std::function<void()> exited)
    : exited_(std::move(exited)), pidfd_(agent::posix::OpenPidFd(process)) {
  if (pidfd_) {
    watch_ = loop.Watch(pidfd_.get(), EPOLLIN, [this](std::uint32_t) { Exited(); });
  } else if (errno == ESRCH) {
    // No such process: it counts as ended, told from the loop like an exit.
    watch_ = loop.After(std::chrono::milliseconds(0), [this] { Exited(); });
  } else {
    error_ = errno;
  }
}

void ProcessExitWatch::Exited() {
  watch_.Reset();
  // The last thing done here: the owner may drop this watch from inside `exited`.
  if (auto exited = std::exchange(exited_, nullptr)) {
    exited();
  }
}

}  // namespace service::posix
