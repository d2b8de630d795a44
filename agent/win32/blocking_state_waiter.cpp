/*
 * Polls a state on the calling thread, sleeping between queries, until it is accepted or time runs
 * out.
 */
#include "agent/win32/blocking_state_waiter.h"

#include <thread>

namespace agent::win32 {

void BlockingStateWaiter::WaitFor(const std::wstring&, std::function<std::uint32_t()> query,
                                  std::function<bool(std::uint32_t)> reached,
                                  std::chrono::milliseconds timeout,
                                  std::function<void(std::uint32_t)> settled) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const std::uint32_t state = query();
    // Tested after the query, so a zero timeout still asks once and settled gets the latest state.
    if (reached(state) || std::chrono::steady_clock::now() >= deadline) {
      settled(state);
      return;
    }
    std::this_thread::sleep_for(interval_);
  }
}

}  // namespace agent::win32
