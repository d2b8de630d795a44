#include "agent/tunnel_methods.h"

#include <string>
#include <variant>

#include "agent/console_json.h"
#include "agent/tunnel_config.h"
#include "agent/tunnel_service.h"
#include "agent/wide_text.h"
#include "contract/agent_contract.h"
#include "contract/tunnel_grant.h"

namespace agent {
namespace {

using engine::EncodableValue;

namespace channel = contract::agent_channel;
using channel::modify_tunnel::kNotWritten;

// The name the debugger line gives a value the grant could not take: the configuration's, for
// the values that go into it.
std::wstring FaultName(contract::GrantFault fault) {
  if (fault == contract::GrantFault::kPrivateIp) {
    return L"Address";
  }
  if (const auto field = contract::FaultyServerField(fault)) {
    return ConfigName(*field);
  }
  return Widen(std::string(contract::GrantFaultKey(fault)));
}

std::int32_t WriteConfiguration(AgentContext& context, TunnelService& tunnel,
                                const contract::GrantTexts& texts) {
  const auto record = contract::ParseServerRecord(texts.serverInfo);
  if (!record) {
    return kNotWritten;
  }
  context.out.Line("server info : " + ConsoleJson(*record));

  const SecretText privateKey = context.identity.LoadPrivateKey();
  const auto read = contract::ReadTunnelGrant(texts, *record);
  if (const auto* fault = std::get_if<contract::GrantFault>(&read)) {
    context.out.Debug(L"Invalid TunnelConfig value : " + FaultName(*fault) + L"\n");
    return kNotWritten;
  }
  const auto& grant = std::get<contract::TunnelGrant>(read);
  const std::string portText = std::to_string(grant.serverPort);
  TunnelConfig config = TunnelConfigOf(grant, Widen(privateKey.reveal()));
  std::int32_t written = kNotWritten;
  // The grant's values have their syntax, so a line break in a record cannot add lines of its
  // own; the key from the store is checked here before anything is printed.
  if (CheckTunnelConfig(context.out, config)) {
    context.out.Line("INTERFACE\n" + grant.privateIp + "/" + grant.dns);
    context.out.Line("Peer\n" + grant.serverPublicKey + "/" + grant.serverHost + "/" + portText);
    written = WriteTunnelConfig(tunnel.configFile(), context.out, config);
  }
  WipeText(config.privateKey);
  return written;
}

}  // namespace

// The configuration is made of the grant's address and the server's record only. The rest of the
// grant (the controller's address, the traffic block's switches) is for the service around the
// agent; it is read with the same rules here, so a grant the service could not use writes
// nothing.
void ModifyTunnel(AgentContext& context, const EncodableValue& argument,
                  std::unique_ptr<engine::MethodResult> result) {
  const contract::GrantTexts texts = contract::ReadGrantTexts(argument);
  if (texts.privateIp.empty() || texts.serverInfo.empty()) {
    result->Success(std::int32_t{kNotWritten});
    return;
  }
  const auto tunnel = context.MakeTunnelService();
  result->Success(WriteConfiguration(context, *tunnel, texts));
}

void ToggleTunnel(AgentContext& context, const EncodableValue&,
                  std::unique_ptr<engine::MethodResult> result) {
  const auto tunnel = context.MakeTunnelService();
  std::shared_ptr<engine::MethodResult> answer = std::move(result);
  if (tunnel->ServiceStatus() == service_state::kStopped) {
    context.out.Line("tunnel start");
    tunnel->tunnelConnect([answer](std::int32_t connected) {
      answer->Success(std::int32_t{connected != 0 ? channel::toggle_tunnel::kUp
                                                  : channel::toggle_tunnel::kDown});
    });
  } else {
    context.out.Line("tunnel stop");
    tunnel->tunnelDisconnect([answer](std::int32_t removed) {
      answer->Success(
          std::int32_t{removed != 0 ? channel::toggle_tunnel::kDown : channel::toggle_tunnel::kUp});
    });
  }
}

// A recovery's {"retry": "1"} matters only to the service's traffic block: the tunnel goes the
// same.
void RemoveTunnel(AgentContext& context, const EncodableValue&,
                  std::unique_ptr<engine::MethodResult> result) {
  std::shared_ptr<engine::MethodResult> answer = std::move(result);
  context.MakeTunnelService()->tunnelDisconnect([answer](std::int32_t removed) {
    answer->Success(std::int32_t{removed != 0 ? channel::remove_tunnel::kRemoved
                                              : channel::remove_tunnel::kNotRemoved});
  });
}

void WatchTunnel(AgentContext& context, const EncodableValue& argument,
                 std::unique_ptr<engine::MethodResult> result) {
  namespace tunnel_state = channel::tunnel_state;
  const auto* known = argument.GetIf<std::int32_t>();
  const auto tunnel = context.MakeTunnelService();
  const bool running = tunnel->ServiceStatus() == service_state::kRunning;
  const std::int32_t now = running ? tunnel_state::kUp : tunnel_state::kDown;
  if (known == nullptr || *known != now) {
    result->Success(now);
    return;
  }
  std::shared_ptr<engine::MethodResult> answer = std::move(result);
  tunnel->WatchRunning(running, [answer](bool runs) {
    answer->Success(std::int32_t{runs ? tunnel_state::kUp : tunnel_state::kDown});
  });
}

}  // namespace agent
