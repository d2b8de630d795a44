#pragma once

#include <filesystem>

namespace service {

// Every folder the service uses. The product takes the system's (below); the test build of the
// service takes temporary ones, so tests never touch the machine's own.
struct ServiceFolders {
  std::filesystem::path program;   // the executable's folder: TRVPNCmd, tunnel.so
  std::filesystem::path runtime;   // /run/tarvoneth (0755): agent.sock, conn.conf
  std::filesystem::path services;  // /run/tarvoneth/services (0700): the supervisor's state
  std::filesystem::path keyStore;  // /var/lib/tarvoneth/keys (0700): the device identity
  std::filesystem::path logs;      // /var/log/tarvoneth (0700): the day's log

  std::filesystem::path socket() const { return runtime / "agent.sock"; }
};

}  // namespace service
