/*
 * Turns the argument of a tunnel call into a checked grant or the first fault met. The argument is
 * reduced to texts, the server record among them is parsed as JSON, and texts and record are then
 * checked together; a caller that already holds the parsed record can enter at that last step. One
 * table pairs record members with faults and is searched in both directions, to report a fault and
 * to name it.
 */
#include "contract/tunnel_grant.h"

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <utility>

#include "contract/agent_contract.h"
#include "contract/config_syntax.h"
#include "contract/server_record.h"

namespace contract {
namespace {

namespace arg = agent_channel::arg;

std::string Text(const engine::EncodableMap& map, const char* key) {
  const std::string* text = engine::FindText(map, key);
  return text ? *text : std::string();
}

// A member that is missing or no text reads as "", which no value's syntax allows.
std::string StringMember(const nlohmann::json& record, ServerField field) {
  const auto it = record.find(ServerFieldKey(field));
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The record's port cut toward zero, in decimal; "" when it is no number from 1 to 65535.
std::string PortMember(const nlohmann::json& record) {
  const auto it = record.find(ServerFieldKey(ServerField::kPort));
  if (it == record.end() || !it->is_number()) {
    return {};
  }
  if (it->is_number_float()) {
    // Cutting comes before the range test, so 443.9 gives "443" while 0.9 becomes 0 and is
    // refused. The range test in turn comes before the cast, since converting a double that int
    // cannot hold is undefined.
    const double value = std::trunc(it->get<double>());
    return value >= 1 && value <= 65535 ? std::to_string(static_cast<int>(value)) : std::string();
  }
  // The JSON parser stores non-negative integers as unsigned, so a huge one is compared here at
  // full width instead of turning negative in the signed read below.
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    return value >= 1 && value <= 65535 ? std::to_string(value) : std::string();
  }
  const auto value = it->get<std::int64_t>();
  return value >= 1 && value <= 65535 ? std::to_string(value) : std::string();
}

// Expects text that IsPort has accepted: "443" builds up as 4, 44, 443. Nothing is checked here,
// so a non-digit would give a meaningless number and "65536" would wrap to 0.
std::uint16_t PortNumber(std::string_view decimal) {
  std::uint16_t port = 0;
  for (const char c : decimal) {
    port = static_cast<std::uint16_t>(port * 10 + (c - '0'));
  }
  return port;
}

// The faults that name a member of the server record.
constexpr std::pair<ServerField, GrantFault> kServerFieldFaults[] = {
    {ServerField::kDns, GrantFault::kDns},
    {ServerField::kPublicKey, GrantFault::kPublicKey},
    {ServerField::kPublicIp, GrantFault::kPublicIp},
    {ServerField::kPort, GrantFault::kPort},
};

GrantFault FaultOf(ServerField field) {
  for (const auto& [member, fault] : kServerFieldFaults) {
    if (member == field) {
      return fault;
    }
  }
  return GrantFault::kPort;
}

// "192.0.2.1:443" or "[2001:db8::1]:443": the address the window resolved the controller to,
// never a name, since the block must not look one up.
std::optional<AddressPort> ParseAddressPort(std::string_view text) {
  std::string_view address;
  std::string_view port;
  if (!text.empty() && text.front() == '[') {
    // In "[2001:db8::1]:443" the "]:" is found at index 12, so the address is the 11 characters
    // from index 1 and the port starts at index 14.
    const std::size_t close = text.find("]:");
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    address = text.substr(1, close - 1);
    port = text.substr(close + 2);
    if (!IsIpv6Address(address)) {
      return std::nullopt;
    }
  } else {
    // The first colon splits the text, so an IPv6 address without brackets leaves only "2001" or
    // the like as its address and is refused.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
      return std::nullopt;
    }
    address = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (!IsIpAddress(address)) {
      return std::nullopt;
    }
  }
  if (!IsPort(port)) {
    return std::nullopt;
  }
  return AddressPort{std::string(address), PortNumber(port)};
}

}  // namespace

std::optional<ServerField> FaultyServerField(GrantFault fault) {
  for (const auto& [member, named] : kServerFieldFaults) {
    if (named == fault) {
      return member;
    }
  }
  return std::nullopt;
}

std::string_view GrantFaultKey(GrantFault fault) {
  // Faults about the record take their key from the member itself, so the switch below sees only
  // the others and its default stands for the private address.
  if (const auto field = FaultyServerField(fault)) {
    return ServerFieldKey(*field);
  }
  switch (fault) {
    case GrantFault::kMissing:
      return "private_ip, server_info";
    case GrantFault::kRecordNotObject:
      return arg::kServerInfo;
    case GrantFault::kControllerAddress:
      return arg::kControllerAddress;
    default:
      return arg::kPrivateIp;
  }
}

GrantTexts ReadGrantTexts(const engine::EncodableValue& argument) {
  const auto* map = argument.GetIf<engine::EncodableMap>();
  if (map == nullptr) {
    // Five empty texts, which the grant check then reports as kMissing, just like a map without
    // the required keys.
    return {};
  }
  return {Text(*map, arg::kPrivateIp), Text(*map, arg::kServerInfo),
          Text(*map, arg::kControllerAddress), Text(*map, arg::kBlockTraffic),
          Text(*map, arg::kAllowLocalNetwork)};
}

std::optional<nlohmann::json> ParseServerRecord(std::string_view serverInfo) {
  // The arguments mean no callback, no exceptions and no comments: malformed text comes back as a
  // discarded value instead of being thrown.
  auto record = nlohmann::json::parse(serverInfo, nullptr, false, false);
  if (record.is_discarded() || !record.is_object()) {
    return std::nullopt;
  }
  return record;
}

std::variant<TunnelGrant, GrantFault> ReadTunnelGrant(const GrantTexts& texts,
                                                      const nlohmann::json& record) {
  if (texts.privateIp.empty() || texts.serverInfo.empty()) {
    return GrantFault::kMissing;
  }
  if (!record.is_object()) {
    return GrantFault::kRecordNotObject;
  }
  if (!IsIpAddressWithPrefix(texts.privateIp)) {
    return GrantFault::kPrivateIp;
  }
  TunnelGrant grant;
  grant.privateIp = texts.privateIp;
  grant.dns = StringMember(record, ServerField::kDns);
  grant.serverPublicKey = StringMember(record, ServerField::kPublicKey);
  grant.serverHost = StringMember(record, ServerField::kPublicIp);
  const std::string port = PortMember(record);
  // The views point into the grant's strings and the local `port`, which all outlive the call. A
  // port that PortMember turned into "" fails here as kPort, so PortNumber below only gets checked
  // digits.
  if (const auto invalid = FindInvalidServerField(
          ServerRecordValues{grant.dns, grant.serverPublicKey, grant.serverHost, port})) {
    return FaultOf(*invalid);
  }
  grant.serverPort = PortNumber(port);
  // No controller text is fine and leaves the member unset, but a text that does not parse refuses
  // the whole grant.
  if (!texts.controllerAddress.empty()) {
    grant.controller = ParseAddressPort(texts.controllerAddress);
    if (!grant.controller) {
      return GrantFault::kControllerAddress;
    }
  }
  grant.blockTraffic = texts.blockTraffic != "0";
  grant.allowLocalNetwork = texts.allowLocalNetwork == "1";
  return grant;
}

std::variant<TunnelGrant, GrantFault> ReadTunnelGrant(const engine::EncodableValue& argument) {
  const GrantTexts texts = ReadGrantTexts(argument);
  // Tested before parsing because empty text is not valid JSON either and would otherwise be
  // reported as kRecordNotObject.
  if (texts.privateIp.empty() || texts.serverInfo.empty()) {
    return GrantFault::kMissing;
  }
  const auto record = ParseServerRecord(texts.serverInfo);
  if (!record) {
    return GrantFault::kRecordNotObject;
  }
  return ReadTunnelGrant(texts, *record);
}

}  // namespace contract
