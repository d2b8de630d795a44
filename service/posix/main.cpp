// tarvonethd: the Tarvoneth VPN service on Linux. It runs as root (a systemd service with
// socket activation) and serves the agent channel to the windows of the desktop users.
#include <cstdio>
#include <string>
#include <vector>

#include "agent/executable_directory.h"
#include "agent/posix/command_line.h"
#include "service/posix/run_service.h"

namespace {

constexpr const char* kUsage =
    "usage: tarvonethd [--help | --version]\n"
    "The Tarvoneth VPN service: brings WireGuard tunnels up and down for the windows of the\n"
    "desktop users, who reach it on /run/tarvoneth/agent.sock. It runs as root, started by\n"
    "systemd (tarvoneth.socket); started by hand, it listens on that socket itself.\n"
    "See tarvonethd(8).\n";

}  // namespace

int main(int argc, char** argv) {
  const agent::posix::CommandLineSyntax syntax{"tarvonethd", TARVONETH_PRODUCT_VERSION, kUsage, {}};
  const auto verdict =
      agent::posix::JudgeCommandLine(syntax, std::vector<std::string>(argv + 1, argv + argc));
  if (!verdict.run) {
    agent::posix::PrintVerdict(verdict, stdout, stderr);
    return verdict.status;
  }
  const service::ServiceFolders folders{
      agent::ExecutableDirectory(), "/run/tarvoneth",     "/run/tarvoneth/services",
      "/var/lib/tarvoneth/keys",    "/var/log/tarvoneth",
  };
  return service::posix::RunService(folders);
}
