#pragma once

#include <systemd/sd-bus.h>

#include <functional>

#include "service/posix/loop_bus.h"

namespace service::posix {

// Tells when the machine has resumed from sleep: logind's PrepareForSleep(false) on the system
// bus, matched on the service's own bus connection. The match goes with the watch.
class SleepWatch {
 public:
  SleepWatch(LoopBus& bus, std::function<void()> resumed);
  ~SleepWatch();
  SleepWatch(const SleepWatch&) = delete;
  SleepWatch& operator=(const SleepWatch&) = delete;

  // The sd-bus error (negative errno) when the match could not be asked for, else 0.
  int error() const { return error_; }

 private:
  static int OnSignal(sd_bus_message* message, void* self, sd_bus_error* error);

  std::function<void()> resumed_;
  sd_bus_slot* slot_ = nullptr;
  int error_ = 0;
};

}  // namespace service::posix
