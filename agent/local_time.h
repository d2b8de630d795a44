#pragma once

#include <chrono>
#include <ctime>

namespace agent {

// The local calendar time of a moment, by the platform's time zone rules.
std::tm LocalTime(std::chrono::system_clock::time_point moment);

}  // namespace agent
