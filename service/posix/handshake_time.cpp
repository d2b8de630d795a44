#include "service/posix/handshake_time.h"

namespace service::posix {
namespace {

// The most seconds a wall-clock time point holds with any nanoseconds added: past it, the
// conversion to the clock's resolution would overflow.
constexpr std::int64_t kMaxSeconds =
    std::chrono::duration_cast<std::chrono::seconds>(WallTime::duration::max()).count() - 1;

}  // namespace

std::optional<WallTime> HandshakeTime(std::int64_t seconds, std::int64_t nanoseconds) {
  if (seconds < 0 || seconds > kMaxSeconds || nanoseconds < 0 || nanoseconds >= 1000000000) {
    return std::nullopt;
  }
  return WallTime{std::chrono::duration_cast<WallTime::duration>(
      std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds))};
}

}  // namespace service::posix
