#pragma once

#include <filesystem>
#include <functional>

namespace host {

// Every folder the host's objects use. The product takes the platform's own; the test build of
// the host takes temporary ones, so tests never touch the machine's key store or services.
struct HostFolders {
  std::filesystem::path program;       // the executable's folder: data/, TRVPNCmd, conn.conf
  std::filesystem::path keyStore;      // the user's key store
  std::filesystem::path services;      // the service supervisor's state
  std::filesystem::path logs;          // empty: the working directory
  std::filesystem::path instanceLock;  // where the single-instance lock lives
  // Run after a second start has brought the window forward, and after the window's first frame
  // (tests and benchmarks watch for them).
  std::function<void()> onActivated;
  std::function<void()> onFirstFrame;
};

}  // namespace host
