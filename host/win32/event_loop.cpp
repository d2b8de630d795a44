/*
 * Runs the thread's window messages and the engines' scheduled work in one loop. Run sleeps until
 * input comes or the earliest time ProcessEngines reported, then drains the queue, giving the
 * engines a turn after each message. An empty optional time means that no task is waiting.
 */
#include "host/win32/event_loop.h"

#include <windows.h>

#include <algorithm>

namespace host::win32 {
namespace {

// QS_ALLINPUT with touch and pointer input.
constexpr DWORD kWakeMask = 0x1CFF;

std::optional<EventLoop::TimePoint> Earlier(std::optional<EventLoop::TimePoint> a,
                                            std::optional<EventLoop::TimePoint> b) {
  if (!a) {
    return b;
  }
  if (!b) {
    return a;
  }
  return std::min(*a, *b);
}

// Fractions of a millisecond are cut off: 2.7 ms left gives 2, so the loop may wake early and ask
// the engines again.
DWORD TimeoutUntil(std::optional<EventLoop::TimePoint> wake) {
  if (!wake) {
    return INFINITE;
  }
  const auto now = std::chrono::steady_clock::now();
  if (*wake <= now) {
    return 0;
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*wake - now).count();
  // INFINITE itself is 0xFFFFFFFF: a finite wait stays below it.
  return static_cast<DWORD>(std::min<long long>(left, INFINITE - 1));
}

}  // namespace

std::optional<EventLoop::TimePoint> EventLoop::ProcessEngines() {
  std::optional<TimePoint> next;
  // A copy: an engine's work may add or remove engines.
  const auto engines = engines_;
  for (engine::Engine* engine : engines) {
    if (const auto wait = engine->ProcessMessages()) {
      next = Earlier(next, std::chrono::steady_clock::now() + *wait);
    }
  }
  return next;
}

void EventLoop::Run() {
  // Due at once, so the engines get a first turn before any input comes.
  std::optional<TimePoint> wake = std::chrono::steady_clock::now();
  while (true) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, TimeoutUntil(wake), kWakeMask);
    wake.reset();
    bool tookMessage = false;
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        return;
      }
      tookMessage = true;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
      wake = Earlier(wake, ProcessEngines());
    }
    // A wait that timed out brings no message, yet the task that was due must still run.
    if (!tookMessage) {
      wake = Earlier(wake, ProcessEngines());
    }
  }
}

}  // namespace host::win32
