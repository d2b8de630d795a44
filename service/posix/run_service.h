#pragma once

#include "service/posix/client_connection.h"
#include "service/service_folders.h"
#include "service/tunnel_health.h"

namespace service::posix {

// The whole run of tarvonethd: its folders, the agent, the socket (systemd's or its own), the
// leftovers of an earlier run cleared, then the loop until SIGTERM, SIGINT or SIGHUP, after
// which the tunnel is taken down before it exits. Returns the exit status: 0 after a clean
// stop, 1 when it could not start. `health`: how closely a tunnel that is up is watched;
// `limits`: what one client may hold of the service.
int RunService(const ServiceFolders& folders, HealthSettings health = {},
               ConnectionLimits limits = {});

}  // namespace service::posix
