#pragma once

#include <map>
#include <memory>

#include "agent/posix/epoll_loop.h"
#include "agent/posix/service_supervisor.h"
#include "agent/service_state_waiter.h"

namespace agent::posix {

// Waits on the supervisor's services from an epoll loop, without polling: inotify on the
// service's folder (its status file is replaced on each report, its folder removed with the
// service) and a pidfd of its program (readable once the program has ended) wake the wait,
// which then reads the state again. A timer ends it at the time limit.
class SupervisorStateWaiter final : public ServiceStateWaiter {
 public:
  SupervisorStateWaiter(EpollLoop& loop, const ServiceSupervisor& supervisor);
  ~SupervisorStateWaiter() override;

  void WaitFor(const std::wstring& serviceName, std::function<std::uint32_t()> query,
               std::function<bool(std::uint32_t)> reached, std::chrono::milliseconds timeout,
               std::function<void(std::uint32_t)> settled) override;

  // Waits still going on (each ends with its `settled`).
  std::size_t pending() const { return waits_.size(); }

 private:
  struct Wait;
  void Check(std::uint64_t id);
  void Finish(std::uint64_t id, std::uint32_t state);

  EpollLoop& loop_;
  const ServiceSupervisor& supervisor_;
  std::map<std::uint64_t, std::unique_ptr<Wait>> waits_;
  std::uint64_t nextId_ = 1;
};

}  // namespace agent::posix
