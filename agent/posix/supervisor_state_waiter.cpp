/*
 * Waits for a service to reach a wanted state, woken by kernel events. WaitFor() arms the watches,
 * stores the wait under an id and checks once; each later wake finds the wait by that id and
 * queries again. Finish() takes the wait out of the map before it calls `settled`, so that runs
 * once at most. Destroying the waiter drops open waits without calling it.
 */
#include "agent/posix/supervisor_state_waiter.h"

#include <sys/epoll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>

namespace agent::posix {
namespace {

constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The events' content does not matter, only that they came. The descriptor must be non-blocking,
// or the read after the last event would hang the loop.
void ReadAllPending(int fd) {
  std::array<char, 4096> buffer{};
  while (::read(fd, buffer.data(), buffer.size()) > 0) {
  }
}

}  // namespace

struct SupervisorStateWaiter::Wait {
  std::function<std::uint32_t()> query;
  std::function<bool(std::uint32_t)> reached;
  std::function<void(std::uint32_t)> settled;
  std::uint32_t last = 0;
  UniqueFd inotify;
  UniqueFd pidfd;
  // Members are destroyed in reverse order, so the watches go before the descriptors they watch
  // are closed.
  LoopWatch inotifyWatch;
  LoopWatch pidWatch;
  LoopWatch timer;
};

SupervisorStateWaiter::SupervisorStateWaiter(EpollLoop& loop, const ServiceSupervisor& supervisor)
    : loop_(loop), supervisor_(supervisor) {}

SupervisorStateWaiter::~SupervisorStateWaiter() = default;

void SupervisorStateWaiter::WaitFor(const std::wstring& serviceName,
                                    std::function<std::uint32_t()> query,
                                    std::function<bool(std::uint32_t)> reached,
                                    std::chrono::milliseconds timeout,
                                    std::function<void(std::uint32_t)> settled) {
  const std::uint64_t id = nextId_++;
  auto wait = std::make_unique<Wait>();
  wait->query = std::move(query);
  wait->reached = std::move(reached);
  wait->settled = std::move(settled);
  // Armed before the first read, so that no change between the read and the watch is missed.
  wait->inotify = UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (wait->inotify) {
    // The parent's mask leaves out IN_CLOSE_WRITE: a query through QueryState() closes the .lock
    // file there, which was opened for writing, and would wake the wait again each time.
    const std::filesystem::path folder = supervisor_.ServiceFolder(serviceName);
    ::inotify_add_watch(wait->inotify.get(), folder.c_str(), kFolderEvents);
    // The service's folder itself may come or go.
    ::inotify_add_watch(wait->inotify.get(), folder.parent_path().c_str(),
                        IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ONLYDIR);
    wait->inotifyWatch = loop_.Watch(wait->inotify.get(), EPOLLIN, [this, id](std::uint32_t) {
      if (const auto it = waits_.find(id); it != waits_.end()) {
        ReadAllPending(it->second->inotify.get());
        Check(id);
      }
    });
  }
  // If the program has already ended there is no pidfd, and the check at the end of this method
  // sees the state instead.
  if (const auto process = supervisor_.ServiceProcess(serviceName)) {
    wait->pidfd = OpenPidFd(*process);
    if (wait->pidfd) {
      wait->pidWatch = loop_.Watch(wait->pidfd.get(), EPOLLIN, [this, id](std::uint32_t) {
        if (const auto it = waits_.find(id); it != waits_.end()) {
          it->second->pidWatch.Reset();  // an ended program stays readable
          Check(id);
        }
      });
    }
  }
  if (timeout != kUntilReached) {
    wait->timer = loop_.After(timeout, [this, id] {
      // At the time limit `settled` gets the current state, reached or not, so the receiver must
      // judge it.
      if (const auto it = waits_.find(id); it != waits_.end()) {
        Finish(id, it->second->query());
      }
    });
  }
  // Stored first, because Check() looks it up. `settled` may run before WaitFor() returns.
  waits_.emplace(id, std::move(wait));
  Check(id);
}

void SupervisorStateWaiter::Check(std::uint64_t id) {
  const auto it = waits_.find(id);
  if (it == waits_.end()) {
    return;
  }
  Wait& wait = *it->second;
  wait.last = wait.query();
  if (wait.reached(wait.last)) {
    // Finish() destroys `wait`; do not use it afterwards.
    Finish(id, wait.last);
  }
}

void SupervisorStateWaiter::Finish(std::uint64_t id, std::uint32_t state) {
  const auto it = waits_.find(id);
  if (it == waits_.end()) {
    return;
  }
  // The wait's watches go before `settled` runs: it may start the next wait.
  std::unique_ptr<Wait> wait = std::move(it->second);
  waits_.erase(it);
  auto settled = std::move(wait->settled);
  wait.reset();
  settled(state);
}

}  // namespace agent::posix
