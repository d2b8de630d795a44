/*
 * Turns a system-clock moment into calendar fields in the machine's local time zone.
 */
#include "agent/local_time.h"

namespace agent {

std::tm LocalTime(std::chrono::system_clock::time_point moment) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
  std::tm local{};
  ::localtime_s(&local, &seconds);
  return local;
}

}  // namespace agent
