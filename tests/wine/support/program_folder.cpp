/*
 * Prepares the folders that tunnel tests run from, with source paths worked out from the running
 * test program rather than the working directory. One helper copies two binaries into a folder the
 * caller has made, another writes conn.conf there through the agent's own code. Failures surface
 * as exceptions.
 */
#include "support/program_folder.h"

#include <sstream>
#include <stdexcept>

#include "agent/debug_output.h"
#include "agent/diagnostics.h"
#include "agent/tunnel_config.h"
#include "support/temp_folder.h"

namespace wine_test {

// With the program in tree/tests/bin, the two parent steps give tree/tests and then tree, so the
// result is tree/bin.
std::filesystem::path ProductFolder() {
  // The test programs lie in tests/bin/ of the same tree.
  return ProgramFolder().parent_path().parent_path() / L"bin";
}

void CopyTunnelPrograms(const std::filesystem::path& folder) {
  // Without copy options copy_file throws when the target exists, so the folder must hold neither
  // file yet.
  std::filesystem::copy_file(ProductFolder() / L"TRVPNCmd.exe", folder / L"TRVPNCmd.exe");
  std::filesystem::copy_file(ProgramFolder() / L"tunnel.dll", folder / L"tunnel.dll");
}

void WriteTunnelConfiguration(const std::filesystem::path& folder) {
  std::ostringstream console;
  const auto debugger = agent::CreateDebugOutput();
  agent::Diagnostics out(console, *debugger);
  agent::ConfigFile file(folder, out);
  const agent::TunnelConfig config{L"10.0.0.2",  L"dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCo=",
                                   L"10.0.0.1",  L"hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=",
                                   L"192.0.2.1", L"51820",
                                   L"0.0.0.0/0"};
  if (agent::WriteTunnelConfig(file, out, config) != 1) {
    throw std::runtime_error("conn.conf was not written");
  }
}

}  // namespace wine_test
