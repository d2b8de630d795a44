#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace test_support {

// Starts `argv` with its output appended to `output` and the `environment` added to its own
// (or, with `onlyThisEnvironment`, as its whole environment); the child dies with the test.
pid_t SpawnForTest(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, const std::filesystem::path& output,
                   bool onlyThisEnvironment = false);
// Kills and reaps a child of SpawnForTest (nothing when `pid` is -1), and forgets it.
void EndSpawned(pid_t& pid);

// A system bus of the test's own, so the machine's is never used: a dbus-daemon with its own
// configuration on a unix:path= address in a temporary folder, where root may own any name
// (a test can stand in for a system service) and `policies` (busconfig <policy> elements)
// add more.
class PrivateSystemBus {
 public:
  explicit PrivateSystemBus(std::string policies = {});
  ~PrivateSystemBus();
  PrivateSystemBus(const PrivateSystemBus&) = delete;
  PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

  // False (with the reason in `error`) when the bus did not come up.
  bool Start(std::string& error);
  // "unix:path=…".
  std::string Address() const;
  // "DBUS_SYSTEM_BUS_ADDRESS=unix:path=…", for a child's environment.
  std::string Variable() const { return "DBUS_SYSTEM_BUS_ADDRESS=" + Address(); }

 private:
  TempDir dir_;
  std::string policies_;
  pid_t pid_ = -1;
};

}  // namespace test_support
