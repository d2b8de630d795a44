#pragma once

#include <iostream>
#include <memory>

#include "agent/agent_context.h"
#include "agent/debug_output.h"
#include "agent/device_identity.h"
#include "agent/posix/file_key_store.h"
#include "agent/posix/service_supervisor.h"
#include "host/posix/host_folders.h"

namespace host {

// The agent's objects for the life of the host: key store, identity, service manager and the
// context the agent channel's methods work with.
class AgentRuntime {
 public:
  explicit AgentRuntime(const HostFolders& folders)
      : debugger_(agent::CreateDebugOutput()),
        out_(std::cout, *debugger_),
        store_(folders.keyStore),
        identity_(store_, folders.program, out_),
        services_(folders.services),
        context_{out_, identity_, services_, agent::TunnelSettings{folders.program, folders.logs}} {
  }

  agent::AgentContext& context() { return context_; }

 private:
  std::unique_ptr<agent::DebugOutput> debugger_;
  agent::Diagnostics out_;
  agent::posix::FileKeyStore store_;
  agent::DeviceIdentity identity_;
  agent::posix::ServiceSupervisor services_;
  agent::AgentContext context_;
};

}  // namespace host
