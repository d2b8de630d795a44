// tarvonethd: the Tarvoneth VPN service on Linux. It runs as root (a systemd service with
// socket activation) and serves the agent channel to the windows of the desktop users.
#include "agent/executable_directory.h"
#include "service/posix/run_service.h"

int main() {
  const service::ServiceFolders folders{
      agent::ExecutableDirectory(), "/run/tarvoneth",     "/run/tarvoneth/services",
      "/var/lib/tarvoneth/keys",    "/var/log/tarvoneth",
  };
  return service::posix::RunService(folders);
}
