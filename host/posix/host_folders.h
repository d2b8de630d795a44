#pragma once

#include <filesystem>
#include <functional>

namespace host {

// What the host's objects use on disk. The product takes the system's own; the test build of
// the host takes temporary ones, so tests never touch the machine's service or lock.
struct HostFolders {
  std::filesystem::path program;       // the executable's folder: data/
  std::filesystem::path agentSocket;   // the VPN service's socket
  std::filesystem::path instanceLock;  // the single-instance lock's folder (empty: the user's
                                       // runtime folder)
  // Run after a second start has brought the window forward, and after the window's first frame
  // (tests and benchmarks watch for them).
  std::function<void()> onActivated;
  std::function<void()> onFirstFrame;
};

}  // namespace host
