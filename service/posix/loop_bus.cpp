#include "service/posix/loop_bus.h"

#include <sys/epoll.h>

#include <ctime>
#include <utility>

namespace service::posix {
namespace {

std::uint64_t MonotonicMicroseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace

LoopBus::~LoopBus() {
  Drop();
}

sd_bus* LoopBus::Get() {
  if (bus_ == nullptr) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) {
      return nullptr;
    }
    bus_ = bus;
    io_ = loop_.Watch(sd_bus_get_fd(bus_), EPOLLIN, [this](std::uint32_t) { Process(); });
  }
  return bus_;
}

void LoopBus::Rearm() {
  if (bus_ == nullptr) {
    return;
  }
  const int events = sd_bus_get_events(bus_);
  if (events < 0) {
    Drop();
    return;
  }
  // sd-bus names poll(2) events, whose bits epoll shares.
  io_.SetEvents(static_cast<std::uint32_t>(events));
  std::uint64_t deadline = 0;
  timer_.Reset();
  if (sd_bus_get_timeout(bus_, &deadline) >= 0 && deadline != UINT64_MAX) {
    const std::uint64_t now = MonotonicMicroseconds();
    const auto delay = std::chrono::milliseconds(deadline > now ? (deadline - now) / 1000 + 1 : 0);
    timer_ = loop_.After(delay, [this] { Process(); });
  }
}

void LoopBus::Process() {
  if (bus_ == nullptr) {
    return;
  }
  int result = 0;
  // Each round dispatches one message (a closing bus answers each pending call with an error).
  while ((result = sd_bus_process(bus_, nullptr)) > 0) {
  }
  if (result < 0) {
    Drop();
    return;
  }
  Rearm();
}

void LoopBus::Drop() {
  io_.Reset();
  timer_.Reset();
  // Forgotten before it is freed: freeing it ends the calls still pending, whose handlers may
  // already ask for a new bus.
  if (sd_bus* bus = std::exchange(bus_, nullptr)) {
    sd_bus_flush_close_unref(bus);
  }
}

}  // namespace service::posix
