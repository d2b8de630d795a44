#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace service::posix {

using WallTime = std::chrono::system_clock::time_point;

// A handshake's time from its seconds and nanoseconds since the epoch, as WireGuard reports
// them; nothing when they are negative, the nanoseconds are a second or more, or the time lies
// past what a time point holds.
std::optional<WallTime> HandshakeTime(std::int64_t seconds, std::int64_t nanoseconds);

}  // namespace service::posix
