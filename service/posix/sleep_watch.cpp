#include "service/posix/sleep_watch.h"

#include <cerrno>
#include <utility>

namespace service::posix {

SleepWatch::SleepWatch(LoopBus& bus, std::function<void()> resumed) : resumed_(std::move(resumed)) {
  sd_bus* connection = bus.Get();
  if (connection == nullptr) {
    error_ = -ENOTCONN;
    return;
  }
  // Asked for without waiting (the loop must not block on the bus); only logind's own signal
  // matches, since the bus names its sender.
  error_ = sd_bus_match_signal_async(connection, &slot_, "org.freedesktop.login1",
                                     "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                     "PrepareForSleep", &SleepWatch::OnSignal, nullptr, this);
  if (error_ >= 0) {
    error_ = 0;
    bus.Rearm();
  }
}

SleepWatch::~SleepWatch() {
  sd_bus_slot_unref(slot_);
}

int SleepWatch::OnSignal(sd_bus_message* message, void* self, sd_bus_error*) {
  int sleeping = 1;
  if (sd_bus_message_read(message, "b", &sleeping) >= 0 && sleeping == 0) {
    // A copy: the owner may drop this watch from inside.
    const std::function<void()> resumed = static_cast<SleepWatch*>(self)->resumed_;
    resumed();
  }
  return 0;
}

}  // namespace service::posix
