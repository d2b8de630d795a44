#pragma once

#include <chrono>

#include "agent/service_state_waiter.h"

namespace agent::win32 {

// Windows, where the agent runs in the window's process: asks the service control manager every
// `interval` until the state is reached or the time is up, and completes before it returns.
// These waits still hold the thread that calls them.
class BlockingStateWaiter final : public ServiceStateWaiter {
 public:
  explicit BlockingStateWaiter(std::chrono::milliseconds interval = std::chrono::milliseconds(50))
      : interval_(interval) {}

  void WaitFor(const std::wstring& serviceName, std::function<std::uint32_t()> query,
               std::function<bool(std::uint32_t)> reached, std::chrono::milliseconds timeout,
               std::function<void(std::uint32_t)> settled) override;

 private:
  std::chrono::milliseconds interval_;
};

}  // namespace agent::win32
