#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "agent/agent_context.h"
#include "agent/device_identity.h"
#include "agent/diagnostics.h"
#include "agent/posix/file_key_store.h"
#include "support/recording_debug_output.h"
#include "support/temp_dir.h"

namespace test_support {

// The folder where the build puts the programs and the real key library.
inline std::filesystem::path ProgramDirectory() {
  return TARVONETH_PROGRAM_DIR;
}

// An agent over a key store in a temporary folder, with its console and debugger output
// captured. Nothing of the machine's own (HOME, an existing key store) is touched.
class AgentFixture : public ::testing::Test {
 protected:
  explicit AgentFixture(std::filesystem::path libraryDirectory = ProgramDirectory())
      : identity(store, std::move(libraryDirectory), out) {}

  // The console lines written since the last call.
  std::vector<std::string> TakeConsoleLines() {
    std::vector<std::string> lines;
    std::istringstream in(console.str());
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    console.str("");
    return lines;
  }

  TempDir home;
  agent::posix::FileKeyStore store{home / "TRVPN"};
  std::ostringstream console;
  RecordingDebugOutput debugger;
  agent::Diagnostics out{console, debugger};
  agent::DeviceIdentity identity;
  agent::AgentContext context{out, identity};
};

}  // namespace test_support
