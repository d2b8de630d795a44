#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace agent {

// A time limit for a wait that lasts until the state is reached (a watch): no timer ends it, and
// Drain ends it at once with the state as it is.
inline constexpr std::chrono::milliseconds kUntilReached = std::chrono::milliseconds::max();

// How the agent waits for the tunnel service to reach a state (running after a start, stopped
// after a stop). The posix back end never blocks: it watches the service's status file and its
// program and answers from the loop when either changes.
class ServiceStateWaiter {
 public:
  virtual ~ServiceStateWaiter() = default;

  // Reads the state with `query` now and whenever the named service's state may have changed,
  // until `reached` holds for it or `timeout` has passed; then calls `settled` once with the
  // last state read. `settled` may run before this returns when the state is reached at once.
  virtual void WaitFor(const std::wstring& serviceName, std::function<std::uint32_t()> query,
                       std::function<bool(std::uint32_t)> reached,
                       std::chrono::milliseconds timeout,
                       std::function<void(std::uint32_t)> settled) = 0;
  // Runs the pending waits to their end before it returns (each ends within its time-out, a
  // kUntilReached one at once). For
  // a program's end, when nothing else will drive them; waiters whose waits are driven by a
  // loop that runs until then need not do anything.
  virtual void Drain() {}
};

}  // namespace agent
