#pragma once

#include "host/posix/host_folders.h"

namespace host {

// The whole run of the host: single instance, engine and window, plug-ins, the agent channel to
// the VPN service, the event loop, and the shutdown that has the service take this window's
// tunnel down. Returns the exit status: 0 after a normal run (or --help, --version), 1 when the
// window does not open or another instance runs, 2 for an argument it does not take.
int RunHost(int& argc, char** argv, const HostFolders& folders);

}  // namespace host
