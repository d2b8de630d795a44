#pragma once

#include <chrono>
#include <optional>
#include <set>

#include "engine/engine.h"

namespace host::win32 {

// The UI thread's message loop. It sleeps until window input arrives or until the engines'
// next scheduled task, drains every pending message, and lets the engines process their work
// after each dispatched message.
class EventLoop {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Returns when WM_QUIT arrives.
  void Run();

  void AddEngine(engine::Engine& engine) { engines_.insert(&engine); }
  void RemoveEngine(engine::Engine& engine) { engines_.erase(&engine); }

 private:
  // Runs every engine's pending work; the earliest time one of them asks to run again.
  std::optional<TimePoint> ProcessEngines();

  std::set<engine::Engine*> engines_;
};

}  // namespace host::win32
