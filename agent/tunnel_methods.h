#pragma once

#include <memory>

#include "agent/agent_context.h"
#include "engine/encodable_value.h"
#include "engine/method_result.h"

namespace agent {

// "modifyTunnel": writes the configuration for the granted address and the chosen server.
// Answers contract::agent_channel::modify_tunnel's written, not written or write failed.
void ModifyTunnel(AgentContext& context, const engine::EncodableValue& argument,
                  std::unique_ptr<engine::MethodResult> result);
// "toggleTunnel": starts a stopped tunnel or stops a running one. Answers 1 when the tunnel
// service is up after the call, 0 when it is down; the answer comes once the service has
// reached its state.
void ToggleTunnel(AgentContext& context, const engine::EncodableValue& argument,
                  std::unique_ptr<engine::MethodResult> result);
// "removeTunnel": takes the tunnel down. Answers 0 removed, 1 not.
void RemoveTunnel(AgentContext& context, const engine::EncodableValue& argument,
                  std::unique_ptr<engine::MethodResult> result);

// "watchTunnel": the tunnel's state once it differs from the one the caller knew: up while the
// tunnel service runs, down otherwise. The answer comes when the service starts or stops.
void WatchTunnel(AgentContext& context, const engine::EncodableValue& argument,
                 std::unique_ptr<engine::MethodResult> result);

}  // namespace agent
