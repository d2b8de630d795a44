#pragma once

#include <memory>

#include "agent/agent_context.h"
#include "contract/agent_contract.h"
#include "engine/binary_messenger.h"
#include "engine/method_call.h"
#include "engine/method_result.h"

namespace agent {

// The one channel between the app and the agent.
inline constexpr const char* kAgentChannelName = contract::agent_channel::kName;

// Installs the agent's handler on the messenger. The channel object is dropped again; the
// handler stays registered for the life of the messenger, and `context` must live as long.
void RegisterAgentChannel(engine::BinaryMessenger& messenger, AgentContext& context);

// Runs the agent method named by the call (exact, case-sensitive match) or answers
// not-implemented. Every call is answered exactly once.
void HandleAgentCall(AgentContext& context, const engine::MethodCall& call,
                     std::unique_ptr<engine::MethodResult> result);

}  // namespace agent
