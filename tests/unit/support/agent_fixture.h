#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "agent/agent_context.h"
#include "agent/device_identity.h"
#include "agent/diagnostics.h"
#include "agent/posix/epoll_loop.h"
#include "agent/posix/file_key_store.h"
#include "agent/posix/service_supervisor.h"
#include "agent/posix/supervisor_state_waiter.h"
#include "agent/tunnel_service.h"
#include "support/recording_debug_output.h"
#include "support/temp_dir.h"

namespace test_support {

// The folder where the build puts the programs and the real key library.
inline std::filesystem::path ProgramDirectory() {
  return TARVONETH_PROGRAM_DIR;
}

// Reads a whole file as bytes.
std::string ReadBytes(const std::filesystem::path& file);
// Reads a UTF-16LE file as ASCII text (every second byte).
std::string ReadUtf16Le(const std::filesystem::path& file);

// An agent over temporary folders: a key store, a program folder that holds a stub service
// program as "TRVPNCmd", a supervisor folder and a log folder; its console and debugger output
// are captured. Nothing of the machine's own (HOME, /run, an existing key store) is touched.
class AgentFixture : public ::testing::Test {
 protected:
  explicit AgentFixture(std::filesystem::path libraryDirectory = ProgramDirectory());
  ~AgentFixture() override;

  // Chooses the stub service program's behaviour: run, never, exit or stubborn.
  void SetStubMode(const std::string& mode);
  // The console lines written since the last call.
  std::vector<std::string> TakeConsoleLines();
  // The day's log as text.
  std::string LogText() const;
  std::filesystem::path LogFile() const;
  std::filesystem::path ConfigPath() const { return program / "conn.conf"; }

  // A TunnelService over the fixture's folders and current settings.
  std::shared_ptr<agent::TunnelService> Tunnel() {
    return std::make_shared<agent::TunnelService>(services, waiter, settings, out);
  }
  // Starts a sequence and turns the loop until it completes: its result, or -1 when it did not
  // complete within 30 s. `turns` counts the loop's turns it took.
  std::int32_t Complete(const std::function<void(agent::TunnelService::Completion)>& start);
  std::size_t turns = 0;
  std::int32_t Connect() {
    return Complete([this](auto done) { Tunnel()->tunnelConnect(std::move(done)); });
  }
  std::int32_t Disconnect() {
    return Complete([this](auto done) { Tunnel()->tunnelDisconnect(std::move(done)); });
  }

  TempDir home;
  TempDir program;
  TempDir state;
  TempDir logs;
  agent::posix::FileKeyStore store{home / "TRVPN"};
  agent::posix::ServiceSupervisor services{state.path()};
  agent::posix::EpollLoop loop;
  agent::posix::SupervisorStateWaiter waiter{loop, services};
  std::ostringstream console;
  RecordingDebugOutput debugger;
  agent::Diagnostics out{console, debugger};
  agent::DeviceIdentity identity;
  agent::TunnelSettings settings{program.path(), logs.path(), std::chrono::seconds(5)};
  agent::AgentContext context{out, identity, services, waiter, settings};
};

}  // namespace test_support
