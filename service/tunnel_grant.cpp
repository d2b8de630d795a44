/*
 * Turns the untyped argument of modifyTunnel into a TunnelGrant, and a grant into the traffic
 * block's rules. ReadTunnelGrant takes texts out of the map, parses the server record as JSON and
 * splits the controller's address; a value it cannot read becomes an empty text or port 0 instead
 * of an error. What is wrong with a value therefore shows later, when the block checks the rules.
 */
#include "service/tunnel_grant.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "contract/agent_contract.h"

namespace service {
namespace {

namespace arg = contract::agent_channel::arg;

std::string Text(const engine::EncodableMap& map, const char* key) {
  const std::string* text = engine::FindText(map, key);
  return text ? *text : std::string();
}

std::string StringMember(const nlohmann::json& record, const char* key) {
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The record's port as the agent writes it (a fraction cut off); 0 when it is not a number of
// a port's size.
long long PortMember(const nlohmann::json& record) {
  const auto it = record.find("port");
  if (it == record.end() || !it->is_number()) {
    return 0;
  }
  const double value = std::trunc(it->get<double>());
  // The range is checked before the cast, since casting a double too large for long long is
  // undefined. 51820.7 gives 51820, 65536 gives 0.
  return value >= 0 && value <= 65535 ? static_cast<long long>(value) : 0;
}

// "192.0.2.1:443" or "[2001:db8::1]:443" as address and port; a port that is not all digits
// reads as 0.
void SplitHostPort(const std::string& text, std::string& host, long long& port) {
  std::size_t colon = std::string::npos;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    // In "[2001:db8::1]:443" the bracket closes at 12, so the host is the 11 characters from 1 and
    // the colon is at 13. Without "]:" the host is left as it was.
    if (close != std::string::npos && close + 1 < text.size() && text[close + 1] == ':') {
      host = text.substr(1, close - 1);
      colon = close + 1;
    }
  } else {
    colon = text.rfind(':');
    host = colon == std::string::npos ? text : text.substr(0, colon);
  }
  port = 0;
  const std::string digits = colon == std::string::npos ? std::string() : text.substr(colon + 1);
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return;
  }
  port = std::stoll(digits);
}

}  // namespace

BlockRules TunnelGrant::Rules(const std::string& interfaceName) const {
  // Filled by position: the order must follow BlockRules' fields, as two swapped texts would still
  // compile.
  return {interfaceName,     dnsAddress,     endpointAddress,  endpointPort,
          controllerAddress, controllerPort, allowLocalNetwork};
}

TunnelGrant ReadTunnelGrant(const engine::EncodableValue& argument) {
  TunnelGrant grant;
  const auto* map = argument.GetIf<engine::EncodableMap>();
  if (map == nullptr) {
    return grant;
  }
  // Parsed without exceptions: malformed text gives a discarded value, which is not an object, so
  // the fields keep their defaults.
  const auto record = nlohmann::json::parse(Text(*map, arg::kServerInfo), nullptr, false, false);
  if (record.is_object()) {
    grant.dnsAddress = StringMember(record, "dns");
    grant.endpointAddress = StringMember(record, "public_ip");
    grant.endpointPort = PortMember(record);
  }
  const std::string controller = Text(*map, arg::kControllerAddress);
  if (!controller.empty()) {
    SplitHostPort(controller, grant.controllerAddress, grant.controllerPort);
    if (grant.controllerAddress.empty()) {
      grant.controllerAddress = controller;  // unreadable: the block refuses it by name
    }
  }
  grant.blockTraffic = Text(*map, arg::kBlockTraffic) != "0";
  grant.allowLocalNetwork = Text(*map, arg::kAllowLocalNetwork) == "1";
  return grant;
}

}  // namespace service
