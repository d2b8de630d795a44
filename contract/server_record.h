#pragma once

#include <optional>
#include <string_view>

namespace contract {

// The members of a server record that go into the tunnel configuration, in the order they are
// checked.
enum class ServerField { kDns, kPublicKey, kPublicIp, kPort };

// The member's JSON key: "dns", "public_key", "public_ip" or "port".
std::string_view ServerFieldKey(ServerField field);

// Those members' values as text: narrow as the record's JSON carries them, or wide as the agent
// writes them into the configuration. The views must outlive the check only.
template <typename Char>
struct BasicServerRecordValues {
  std::basic_string_view<Char> dns;        // DNS servers: IP addresses, comma-separated
  std::basic_string_view<Char> publicKey;  // the server's WireGuard public key
  std::basic_string_view<Char> publicIp;   // the endpoint host: an IP address or a host name
  std::basic_string_view<Char> port;       // the endpoint port in decimal, 1 to 65535
};
using ServerRecordValues = BasicServerRecordValues<char>;
using WideServerRecordValues = BasicServerRecordValues<wchar_t>;

// The first member, in the order of ServerField, whose value the tunnel configuration would not
// take; nothing when all four are usable. The app checks each record of the server list with it
// on loading, and the agent before it writes the configuration.
std::optional<ServerField> FindInvalidServerField(const ServerRecordValues& record);
std::optional<ServerField> FindInvalidServerField(const WideServerRecordValues& record);

}  // namespace contract
