#include "agent/win32/loop_state_waiter.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <vector>

namespace agent::win32 {
namespace {

using std::chrono::milliseconds;

constexpr std::uint32_t kStopped = 1;
constexpr std::uint32_t kRunning = 4;

// A service whose state turns to running on the given look.
struct SlowService {
  int looks = 0;
  int runningFrom;
  std::uint32_t Query() { return ++looks >= runningFrom ? kRunning : kStopped; }
};

bool IsRunning(std::uint32_t state) {
  return state == kRunning;
}

TEST(LoopStateWaiter, AStateReachedAtOnceSettlesBeforeTheCallReturns) {
  LoopStateWaiter waiter(milliseconds(5));
  SlowService service{.runningFrom = 1};
  std::optional<std::uint32_t> settled;
  waiter.WaitFor(
      L"TRVPN", [&] { return service.Query(); }, IsRunning, milliseconds(1000),
      [&](std::uint32_t state) { settled = state; });
  EXPECT_EQ(settled, kRunning);
  EXPECT_EQ(waiter.pending(), 0u);
}

TEST(LoopStateWaiter, TheThreadsLoopRunsTheWaitAndStaysFreeForOtherMessages) {
  LoopStateWaiter waiter(milliseconds(5));
  SlowService service{.runningFrom = 4};
  std::optional<std::uint32_t> settled;
  waiter.WaitFor(
      L"TRVPN", [&] { return service.Query(); }, IsRunning, milliseconds(5000),
      [&](std::uint32_t state) { settled = state; });
  ASSERT_FALSE(settled.has_value()) << "the call returns while the service is still starting";
  EXPECT_EQ(waiter.pending(), 1u);

  // An ordinary message loop: a message posted meanwhile is taken before the wait ends.
  ::PostThreadMessageW(::GetCurrentThreadId(), WM_APP, 0, 0);
  bool sawOtherMessage = false;
  bool otherBeforeSettled = false;
  MSG message{};
  while (!settled && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_APP) {
      sawOtherMessage = true;
      otherBeforeSettled = !settled.has_value();
    }
    ::DispatchMessageW(&message);
  }
  EXPECT_TRUE(sawOtherMessage && otherBeforeSettled);
  EXPECT_EQ(settled, kRunning);
  EXPECT_EQ(service.looks, 4);
  EXPECT_EQ(waiter.pending(), 0u);
}

TEST(LoopStateWaiter, DrainRunsEveryWaitToItsEndIncludingOnesStartedOnTheWayAndTimeOuts) {
  LoopStateWaiter waiter(milliseconds(5));
  SlowService starting{.runningFrom = 3};
  std::vector<std::uint32_t> settled;
  waiter.WaitFor(
      L"TRVPN", [&] { return starting.Query(); }, IsRunning, milliseconds(5000),
      [&](std::uint32_t state) {
        settled.push_back(state);
        // A completion that waits again (a stop after a failed start): never reached, so it
        // ends at its time-out with the last state seen.
        waiter.WaitFor(
            L"TRVPN", [] { return kStopped; }, IsRunning, milliseconds(60),
            [&](std::uint32_t last) { settled.push_back(last); });
      });
  waiter.Drain();
  EXPECT_EQ(settled, (std::vector<std::uint32_t>{kRunning, kStopped}));
  EXPECT_EQ(waiter.pending(), 0u);
}

TEST(LoopStateWaiter, AWaiterGoneBeforeItsWaitsEndLeavesNoTimerBehind) {
  std::optional<std::uint32_t> settled;
  {
    LoopStateWaiter waiter(milliseconds(5));
    waiter.WaitFor(
        L"TRVPN", [] { return kStopped; }, IsRunning, milliseconds(5000),
        [&](std::uint32_t state) { settled = state; });
  }
  // Its timer would have fired within this time; nothing may run for it.
  const auto until = ::GetTickCount64() + 100;
  MSG message{};
  while (::GetTickCount64() < until) {
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::DispatchMessageW(&message);
    }
    ::Sleep(5);
  }
  EXPECT_FALSE(settled.has_value());
}

}  // namespace
}  // namespace agent::win32
