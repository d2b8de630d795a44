#include "agent/tunnel_methods.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "agent/console_json.h"
#include "agent/tunnel_config.h"
#include "agent/tunnel_service.h"
#include "agent/wide_text.h"
#include "contract/agent_contract.h"

namespace agent {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;

std::string TextOf(const EncodableValue& argument, const std::string& key) {
  const auto* map = argument.GetIf<EncodableMap>();
  const std::string* text = map ? engine::FindText(*map, key) : nullptr;
  return text ? *text : std::string();
}

std::optional<std::string> StringMember(const nlohmann::json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_string()) {
    return std::nullopt;
  }
  return it->get<std::string>();
}

// The port as a 32-bit integer; a number with a fraction is cut toward zero. Nothing when it is
// not a number or lies outside the 32-bit range.
std::optional<std::int32_t> PortMember(const nlohmann::json& record) {
  const auto it = record.find("port");
  if (it == record.end() || !it->is_number()) {
    return std::nullopt;
  }
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  if (it->is_number_float()) {
    const double value = std::trunc(it->get<double>());
    if (!(value >= kMin && value <= kMax)) {
      return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
  }
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    return value <= static_cast<std::uint64_t>(kMax)
               ? std::optional<std::int32_t>(static_cast<std::int32_t>(value))
               : std::nullopt;
  }
  const auto value = it->get<std::int64_t>();
  return value >= kMin && value <= kMax
             ? std::optional<std::int32_t>(static_cast<std::int32_t>(value))
             : std::nullopt;
}

using contract::agent_channel::modify_tunnel::kNotWritten;

std::int32_t WriteConfiguration(AgentContext& context, TunnelService& tunnel,
                                const std::string& privateIp, const std::string& serverInfo) {
  const auto record = nlohmann::json::parse(serverInfo, nullptr, false, false);
  if (record.is_discarded() || !record.is_object()) {
    return kNotWritten;
  }
  context.out.Line("server info : " + ConsoleJson(record));

  const SecretText privateKey = context.identity.LoadPrivateKey();
  const auto dns = StringMember(record, "dns");
  const auto publicKey = StringMember(record, "public_key");
  const auto publicIp = StringMember(record, "public_ip");
  const auto port = PortMember(record);
  if (!dns || !publicKey || !publicIp || !port) {
    return kNotWritten;
  }
  const std::string portText = std::to_string(*port);
  TunnelConfig config{Widen(privateIp),  Widen(privateKey.reveal()), Widen(*dns),
                      Widen(*publicKey), Widen(*publicIp),           Widen(portText),
                      L"0.0.0.0/0"};
  std::int32_t written = kNotWritten;
  // The lines carry the controller's text as it stands: they are printed only once it has
  // passed the check, so that a line break in a record cannot add lines of its own.
  if (CheckTunnelConfig(context.out, config)) {
    context.out.Line("INTERFACE\n" + privateIp + "/" + *dns);
    context.out.Line("Peer\n" + *publicKey + "/" + *publicIp + "/" + portText);
    written = WriteTunnelConfig(tunnel.configFile(), context.out, config);
  }
  WipeText(config.privateKey);
  return written;
}

}  // namespace

// The configuration is made of the grant's address and the server's record only. The map's other
// keys (the controller's address, the traffic block's switch) are for the service around the
// agent, which reads them itself; they change nothing here.
void ModifyTunnel(AgentContext& context, const EncodableValue& argument,
                  std::unique_ptr<engine::MethodResult> result) {
  const std::string privateIp = TextOf(argument, contract::agent_channel::arg::kPrivateIp);
  const std::string serverInfo = TextOf(argument, contract::agent_channel::arg::kServerInfo);
  if (privateIp.empty() || serverInfo.empty()) {
    result->Success(std::int32_t{kNotWritten});
    return;
  }
  const auto tunnel = context.MakeTunnelService();
  result->Success(WriteConfiguration(context, *tunnel, privateIp, serverInfo));
}

void ToggleTunnel(AgentContext& context, const EncodableValue&,
                  std::unique_ptr<engine::MethodResult> result) {
  const auto tunnel = context.MakeTunnelService();
  std::shared_ptr<engine::MethodResult> answer = std::move(result);
  if (tunnel->ServiceStatus() == service_state::kStopped) {
    context.out.Line("tunnel start");
    tunnel->tunnelConnect([answer](std::int32_t connected) {
      answer->Success(std::int32_t{connected != 0 ? 1 : 0});
    });
  } else {
    context.out.Line("tunnel stop");
    tunnel->tunnelDisconnect(
        [answer](std::int32_t removed) { answer->Success(std::int32_t{removed != 0 ? 0 : 1}); });
  }
}

// A recovery's {"retry": "1"} matters only to the service's traffic block: the tunnel goes the
// same.
void RemoveTunnel(AgentContext& context, const EncodableValue&,
                  std::unique_ptr<engine::MethodResult> result) {
  std::shared_ptr<engine::MethodResult> answer = std::move(result);
  context.MakeTunnelService()->tunnelDisconnect(
      [answer](std::int32_t removed) { answer->Success(std::int32_t{removed != 0 ? 0 : 1}); });
}

void WatchTunnel(AgentContext& context, const EncodableValue& argument,
                 std::unique_ptr<engine::MethodResult> result) {
  namespace tunnel_state = contract::agent_channel::tunnel_state;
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
