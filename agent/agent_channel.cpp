/*
 * Connects the app's method calls to the agent's operations: registration installs a lambda on the
 * messenger, and an arriving call is looked up by name and handed on with its argument and result.
 */
#include "agent/agent_channel.h"

#include <algorithm>

#include "agent/agent_methods.h"
#include "engine/method_channel.h"

namespace agent {

void RegisterAgentChannel(engine::BinaryMessenger& messenger, AgentContext& context) {
  engine::MethodChannel channel(messenger, kAgentChannelName);
  channel.SetMethodCallHandler(
      [&context](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        HandleAgentCall(context, call, std::move(result));
      });
}

void HandleAgentCall(AgentContext& context, const engine::MethodCall& call,
                     std::unique_ptr<engine::MethodResult> result) {
  const auto methods = AgentMethods();
  const auto found = std::find_if(methods.begin(), methods.end(),
                                  [&call](const AgentMethod& m) { return m.name == call.method; });
  if (found == methods.end()) {
    result->NotImplemented();
    return;
  }
  // Ownership of `result` moves to the operation, which may answer after this function has
  // returned, so nothing here may use it afterwards.
  found->run(context, call.argument, std::move(result));
}

}  // namespace agent
