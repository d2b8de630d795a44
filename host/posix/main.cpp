// ostrevan on Linux: the window of the desktop user. The tunnel agent runs in the VPN service
// (tarvonethd), reached over its socket.
#include "agent/executable_directory.h"
#include "host/posix/run_host.h"

int main(int argc, char** argv) {
  const host::HostFolders folders{
      agent::ExecutableDirectory(),
      "/run/tarvoneth/agent.sock",
      {},  // the user's runtime folder
      {},
      {},
      {},  // the product's recovery policy
  };
  return host::RunHost(argc, argv, folders);
}
