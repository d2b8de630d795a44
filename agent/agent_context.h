#pragma once

#include "agent/device_identity.h"
#include "agent/diagnostics.h"
#include "agent/service_manager.h"
#include "agent/service_state_waiter.h"
#include "agent/tunnel_service.h"

namespace agent {

// What the agent's methods work with. The host (the service on Linux) builds one for its whole
// run, from the platform's key store, service manager, state waiter and folders; tests build
// theirs from temporary folders.
struct AgentContext {
  Diagnostics& out;
  DeviceIdentity& identity;
  ServiceManager& services;
  ServiceStateWaiter& waiter;
  TunnelSettings tunnel;

  // A TunnelService for one call; a sequence it runs keeps it alive until it completes.
  std::shared_ptr<TunnelService> MakeTunnelService() {
    return std::make_shared<TunnelService>(services, waiter, tunnel, out);
  }
};

}  // namespace agent
