#pragma once

#include <filesystem>
#include <functional>

#include "contract/recovery_policy.h"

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
  // How the window brings back a tunnel that died: the product's policy unless a test build
  // passes a faster one.
  contract::RecoveryPolicy recovery{};
};

}  // namespace host
