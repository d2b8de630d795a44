#pragma once

#include "agent/device_identity.h"
#include "agent/diagnostics.h"
#include "agent/service_manager.h"
#include "agent/tunnel_service.h"

namespace agent {

// What the agent's methods work with. The host builds one for the life of the engine, from the
// platform's key store, service manager and the executable's folder; tests build theirs from
// temporary folders.
struct AgentContext {
  Diagnostics& out;
  DeviceIdentity& identity;
  ServiceManager& services;
  TunnelSettings tunnel;
};

}  // namespace agent
