#pragma once

#include <windows.h>

#include <chrono>
#include <cstddef>
#include <map>

#include "agent/service_state_waiter.h"

namespace agent::win32 {

// Windows, where the agent runs on the window's thread: each wait asks the service control
// manager again from a thread timer, which the thread's message loop runs, so the window keeps
// drawing and taking input while the service starts or stops. Use it on one thread, the one
// whose loop runs its timers.
class LoopStateWaiter final : public ServiceStateWaiter {
 public:
  explicit LoopStateWaiter(std::chrono::milliseconds interval = std::chrono::milliseconds(50));
  ~LoopStateWaiter() override;

  LoopStateWaiter(const LoopStateWaiter&) = delete;
  LoopStateWaiter& operator=(const LoopStateWaiter&) = delete;

  void WaitFor(const std::wstring& serviceName, std::function<std::uint32_t()> query,
               std::function<bool(std::uint32_t)> reached, std::chrono::milliseconds timeout,
               std::function<void(std::uint32_t)> settled) override;
  // Runs the thread's timer messages, and no other message, until no wait is left (each ends
  // within its time-out, and a wait started by a completion is run too).
  void Drain() override;

  std::size_t pending() const { return waits_.size(); }

 private:
  struct Wait {
    std::function<std::uint32_t()> query;
    std::function<bool(std::uint32_t)> reached;
    std::chrono::steady_clock::time_point deadline;
    std::function<void(std::uint32_t)> settled;
  };

  static void CALLBACK OnTimer(HWND window, UINT message, UINT_PTR id, DWORD time);
  void Check(UINT_PTR id);

  std::chrono::milliseconds interval_;
  std::map<UINT_PTR, Wait> waits_;
};

}  // namespace agent::win32
