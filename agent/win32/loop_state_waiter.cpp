#include "agent/win32/loop_state_waiter.h"

#include <utility>

namespace agent::win32 {
namespace {

// The waiter of each running thread timer, by the timer's id. Touched on the waiters' thread
// only.
std::map<UINT_PTR, LoopStateWaiter*>& TimerOwners() {
  static std::map<UINT_PTR, LoopStateWaiter*> owners;
  return owners;
}

}  // namespace

LoopStateWaiter::LoopStateWaiter(std::chrono::milliseconds interval) : interval_(interval) {}

LoopStateWaiter::~LoopStateWaiter() {
  for (const auto& [id, wait] : waits_) {
    ::KillTimer(nullptr, id);
    TimerOwners().erase(id);
  }
}

void LoopStateWaiter::WaitFor(const std::wstring&, std::function<std::uint32_t()> query,
                              std::function<bool(std::uint32_t)> reached,
                              std::chrono::milliseconds timeout,
                              std::function<void(std::uint32_t)> settled) {
  const std::uint32_t state = query();
  if (reached(state) || timeout <= std::chrono::milliseconds::zero()) {
    settled(state);
    return;
  }
  const UINT_PTR id = ::SetTimer(nullptr, 0, static_cast<UINT>(interval_.count()), &OnTimer);
  if (id == 0) {
    settled(state);  // no timer to wait with: the state as it is
    return;
  }
  TimerOwners()[id] = this;
  const auto deadline = timeout == kUntilReached ? std::chrono::steady_clock::time_point::max()
                                                 : std::chrono::steady_clock::now() + timeout;
  waits_.emplace(id, Wait{std::move(query), std::move(reached), deadline, std::move(settled)});
}

void CALLBACK LoopStateWaiter::OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  const auto owner = TimerOwners().find(id);
  if (owner == TimerOwners().end()) {
    ::KillTimer(nullptr, id);
    return;
  }
  owner->second->Check(id);
}

void LoopStateWaiter::Check(UINT_PTR id) {
  const auto found = waits_.find(id);
  if (found == waits_.end()) {
    return;
  }
  const std::uint32_t state = found->second.query();
  if (!found->second.reached(state) && std::chrono::steady_clock::now() < found->second.deadline) {
    return;
  }
  // Out of the table before the completion runs: it may start the next wait.
  ::KillTimer(nullptr, id);
  TimerOwners().erase(id);
  const auto settled = std::move(found->second.settled);
  waits_.erase(found);
  settled(state);
}

void LoopStateWaiter::Drain() {
  // Watches have no end of their own: they end now, with the state as it is.
  for (auto it = waits_.begin(); it != waits_.end();) {
    if (it->second.deadline != std::chrono::steady_clock::time_point::max()) {
      ++it;
      continue;
    }
    ::KillTimer(nullptr, it->first);
    TimerOwners().erase(it->first);
    Wait wait = std::move(it->second);
    it = waits_.erase(it);
    wait.settled(wait.query());
  }
  while (!waits_.empty()) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(interval_.count()), QS_TIMER);
    MSG message{};
    // Timer messages only: a thread timer's runs OnTimer, a window's goes to its window.
    while (::PeekMessageW(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
      ::DispatchMessageW(&message);
    }
  }
}

}  // namespace agent::win32
