#pragma once

#include <filesystem>
#include <memory>

#include "agent/agent_context.h"
#include "agent/debug_output.h"
#include "agent/diagnostics.h"
#include "agent/key_store.h"
#include "agent/service_manager.h"
#include "agent/win32/loop_state_waiter.h"

namespace host::win32 {

// The agent as the Windows program carries it: diagnostics on standard output and the debugger,
// the user's registry key store, the system's service control manager, the tunnel's files
// beside the executable, and waits run by the window's loop. Make it on the window's thread.
class ProductAgent {
 public:
  ProductAgent();

  ProductAgent(const ProductAgent&) = delete;
  ProductAgent& operator=(const ProductAgent&) = delete;

  agent::AgentContext& context() { return context_; }
  const std::filesystem::path& programDirectory() const { return program_; }

 private:
  std::unique_ptr<agent::DebugOutput> debugger_;
  agent::Diagnostics out_;
  std::unique_ptr<agent::KeyStore> store_;
  std::unique_ptr<agent::ServiceManager> services_;
  std::filesystem::path program_;
  agent::DeviceIdentity identity_;
  agent::win32::LoopStateWaiter waiter_;
  agent::AgentContext context_;
};

}  // namespace host::win32
