#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace test_support {

// The test build of tarvonethd as a child process over temporary folders: a program folder with
// the stub service program as TRVPNCmd and the real key library, and its runtime, service,
// key-store and log folders. Its standard output and error go to one file. It dies with the
// test process.
class ServiceProcess {
 public:
  // The environment variables that name its folders.
  static constexpr const char* kFolderVariables[] = {
      "TARVONETH_TEST_PROGRAM", "TARVONETH_TEST_RUNTIME", "TARVONETH_TEST_SERVICES",
      "TARVONETH_TEST_KEY_STORE", "TARVONETH_TEST_LOGS"};

  ServiceProcess();
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  // Starts it (`launcher` runs before it, such as systemd-socket-activate and its options;
  // `environment` is added to the test's) and waits until it listens, unless told not to. False
  // when it did not within 20 s.
  bool Start(const std::vector<std::string>& launcher = {},
             const std::vector<std::string>& environment = {}, bool waitUntilListening = true);
  // Sends a signal, and for a stop waits for the exit: the exit status, or -1.
  int Stop(int signal = SIGTERM);
  void Kill() { Stop(SIGKILL); }

  // Waits until its output holds `text` after `from` (an output size); false after `timeout`.
  bool WaitForOutput(const std::string& text, std::size_t from = 0,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  std::string Output() const;

  // Chooses the stub service program's behaviour: run, never, exit or stubborn.
  void SetStubMode(const std::string& mode);
  // Whether the supervisor has a tunnel service on record, and whether conn.conf exists.
  bool TunnelServiceExists() const;
  bool ConfigExists() const;

  std::filesystem::path socket() const { return runtime_ / "agent.sock"; }
  const std::filesystem::path& root() const { return dir_.path(); }
  pid_t pid() const { return pid_; }

 private:
  TempDir dir_;
  std::filesystem::path program_;
  std::filesystem::path runtime_;
  pid_t pid_ = -1;
};

}  // namespace test_support
