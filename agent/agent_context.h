#pragma once

#include "agent/device_identity.h"
#include "agent/diagnostics.h"

namespace agent {

// What the agent's methods work with. The host builds one for the life of the engine, from the
// platform's key store and the executable's folder; tests build theirs from temporary folders.
struct AgentContext {
  Diagnostics& out;
  DeviceIdentity& identity;
};

}  // namespace agent
