#pragma once

#include <cstdint>

namespace service {

// Who is on the other end of a connection, as the kernel named it when the connection was made.
struct Peer {
  std::uint32_t pid = 0;
  std::uint32_t uid = 0;
  // The process's start time (clock ticks since boot): with the pid it names one process, even
  // once the pid is reused.
  std::uint64_t startTime = 0;
};

// One client connection of the service, numbered from 1 in the order they came.
using ConnectionId = std::uint64_t;

}  // namespace service
