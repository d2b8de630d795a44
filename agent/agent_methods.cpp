/*
 * Holds the fixed table that ties method names to operations, along with the two operations that
 * answer before they return; the tunnel operations are defined elsewhere and only listed here.
 */
#include "agent/agent_methods.h"

#include <array>

#include "agent/tunnel_methods.h"
#include "contract/agent_contract.h"

namespace agent {
namespace {

void GetLastServerInfo(AgentContext& context, const engine::EncodableValue&,
                       std::unique_ptr<engine::MethodResult> result) {
  context.out.Line("getLastServerInfo call");
  result->Success(std::string());
}

void GetClientInfo(AgentContext& context, const engine::EncodableValue&,
                   std::unique_ptr<engine::MethodResult> result) {
  // deviceID() makes and stores a missing identifier or key pair, so this query can write to the
  // key store.
  result->Success(context.identity.deviceID());
}

namespace method = contract::agent_channel::method;

constexpr std::array kAgentMethods{
    AgentMethod{method::kGetLastServerInfo, &GetLastServerInfo},
    AgentMethod{method::kGetClientInfo, &GetClientInfo},
    AgentMethod{method::kModifyTunnel, &ModifyTunnel},
    AgentMethod{method::kToggleTunnel, &ToggleTunnel},
    AgentMethod{method::kRemoveTunnel, &RemoveTunnel},
    AgentMethod{method::kWatchTunnel, &WatchTunnel},
};

}  // namespace

std::span<const AgentMethod> AgentMethods() {
  // The array has static storage, so the span and its iterators stay valid after the call.
  return kAgentMethods;
}

}  // namespace agent
