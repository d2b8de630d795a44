#include "host/win32/event_loop.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

namespace host::win32 {
namespace {

// An engine that counts its turns and can end the loop from within one.
class CountingEngine final : public engine::Engine {
 public:
  std::optional<std::chrono::nanoseconds> ProcessMessages() override {
    const int turn = ++turns;
    if (turn == quitAtTurn) {
      ::PostQuitMessage(0);
    }
    return nextTask;
  }
  void ReloadSystemFonts() override {}
  engine::PluginRegistrar& GetRegistrarForPlugin(const std::string&) override { std::abort(); }
  engine::BinaryMessenger& messenger() override { std::abort(); }

  std::atomic<int> turns{0};
  int quitAtTurn = -1;
  std::optional<std::chrono::nanoseconds> nextTask;
};

TEST(EventLoop, WakesForTheEnginesTaskWithoutAnyInput) {
  EventLoop loop;
  CountingEngine engine;
  engine.nextTask = std::chrono::milliseconds(1);
  engine.quitAtTurn = 5;
  loop.AddEngine(engine);
  loop.Run();  // ends only if the engine's timer alone woke the loop five times
  EXPECT_EQ(engine.turns, 5);
}

TEST(EventLoop, SleepsUntilInputWhenNoTaskIsScheduled) {
  EventLoop loop;
  CountingEngine engine;
  loop.AddEngine(engine);
  const DWORD thread = ::GetCurrentThreadId();
  std::atomic<int> turnsBeforeInput{-1};
  std::thread input([&] {
    // Time for a busy loop to show itself; a sleeping loop takes one turn at its start.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    turnsBeforeInput = engine.turns.load();
    ::PostThreadMessageW(thread, WM_APP, 0, 0);
    ::PostThreadMessageW(thread, WM_QUIT, 0, 0);
  });
  // The thread's message queue must exist before the other thread posts to it.
  MSG peek{};
  ::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE);
  loop.Run();
  input.join();
  EXPECT_EQ(turnsBeforeInput, 1);
  EXPECT_EQ(engine.turns, 2) << "one turn after the dispatched message, none for WM_QUIT";
}

TEST(EventLoop, DrainsAllMessagesAndLetsEnginesWorkAfterEach) {
  EventLoop loop;
  CountingEngine engine;
  CountingEngine removed;
  loop.AddEngine(engine);
  loop.AddEngine(removed);
  loop.RemoveEngine(removed);
  for (int i = 0; i < 3; ++i) {
    ::PostThreadMessageW(::GetCurrentThreadId(), WM_APP, 0, 0);
  }
  ::PostQuitMessage(0);
  loop.Run();
  EXPECT_EQ(engine.turns, 3);
  EXPECT_EQ(removed.turns, 0);
}

}  // namespace
}  // namespace host::win32
