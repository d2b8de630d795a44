#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "contract/server_record.h"
#include "engine/encodable_value.h"

namespace contract {

// An IP address and a port, as a traffic block lets them through.
struct AddressPort {
  std::string address;  // IPv4 or IPv6 text form, without brackets
  std::uint16_t port = 0;
};

// modifyTunnel's argument once it has been read and checked: what the agent writes into the
// tunnel configuration, and what the service's traffic block and health watch need. Every text
// has the syntax of its place in the configuration, so none can add a line or a key to the file,
// and every port lies from 1 to 65535. The agent and the service read it with the same rules.
struct TunnelGrant {
  std::string privateIp;        // the granted tunnel address, optionally with a prefix
  std::string dns;              // the server's DNS servers: IP addresses, comma-separated
  std::string serverPublicKey;  // the server's WireGuard public key
  std::string serverHost;       // the endpoint: an IP address or a host name
  std::uint16_t serverPort = 0;
  // The controller the traffic block lets through; none when the window named none.
  std::optional<AddressPort> controller;
  // "0" turns the traffic block off; anything else, or nothing, leaves it on.
  bool blockTraffic = true;
  // "1" lets the local network through the block; anything else, or nothing, does not.
  bool allowLocalNetwork = false;
};

// Why an argument is no grant, in the order the checks run.
enum class GrantFault {
  kMissing,          // not a map, or "private_ip" or "server_info" missing, empty or no text
  kRecordNotObject,  // "server_info" is not the JSON text of an object
  kPrivateIp,        // the rest: missing, of the wrong kind or without the value's syntax
  kDns,
  kPublicKey,
  kPublicIp,
  kPort,
  kControllerAddress,
};

// The argument's key or the record's member that a fault names ("private_ip", "dns", …).
std::string_view GrantFaultKey(GrantFault fault);
// The server record's member a fault names, for the faults about one.
std::optional<ServerField> FaultyServerField(GrantFault fault);

// The argument's texts, each empty when missing or not a text.
struct GrantTexts {
  std::string privateIp;
  std::string serverInfo;
  std::string controllerAddress;
  std::string blockTraffic;
  std::string allowLocalNetwork;
};
GrantTexts ReadGrantTexts(const engine::EncodableValue& argument);

// "server_info" as JSON (no comments), when it is an object.
std::optional<nlohmann::json> ParseServerRecord(std::string_view serverInfo);

// The grant from the texts and the server record parsed from their "server_info". The record's
// "port" is a JSON number; a fraction is cut toward zero.
std::variant<TunnelGrant, GrantFault> ReadTunnelGrant(const GrantTexts& texts,
                                                      const nlohmann::json& record);
// All three steps at once.
std::variant<TunnelGrant, GrantFault> ReadTunnelGrant(const engine::EncodableValue& argument);

}  // namespace contract
