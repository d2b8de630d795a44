#include "agent/agent_methods.h"

#include <array>

#include "agent/tunnel_methods.h"

namespace agent {
namespace {

void GetLastServerInfo(AgentContext& context, const engine::EncodableValue&,
                       engine::MethodResult& result) {
  context.out.Line("getLastServerInfo call");
  result.Success(std::string());
}

void GetClientInfo(AgentContext& context, const engine::EncodableValue&,
                   engine::MethodResult& result) {
  result.Success(context.identity.deviceID());
}

constexpr std::array kAgentMethods{
    AgentMethod{"getLastServerInfo", &GetLastServerInfo},
    AgentMethod{"getClientInfo", &GetClientInfo},
    AgentMethod{"modifyTunnel", &ModifyTunnel},
    AgentMethod{"toggleTunnel", &ToggleTunnel},
    AgentMethod{"removeTunnel", &RemoveTunnel},
};

}  // namespace

std::span<const AgentMethod> AgentMethods() {
  return kAgentMethods;
}

}  // namespace agent
