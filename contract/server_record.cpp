/*
 * Checks a server record's four texts with the shared syntax rules, one template serving narrow
 * and wide text so that both widths get the same order of checks and the same verdict. The public
 * overloads only pick the character type, and the first member that fails decides the answer.
 */
#include "contract/server_record.h"

#include "contract/config_syntax.h"

namespace contract {
namespace {

template <typename Char>
bool IsDnsList(std::basic_string_view<Char> text) {
  return IsListOf(text, &IsIpAddress);
}

template <typename Char>
bool IsEndpointHost(std::basic_string_view<Char> text) {
  // An IPv6 address contains colons, which no host name label allows, so it can pass only through
  // the first test.
  return IsIpAddress(text) || IsHostName(text);
}

template <typename Char>
std::optional<ServerField> FirstInvalid(const BasicServerRecordValues<Char>& record) {
  if (!IsDnsList(record.dns)) {
    return ServerField::kDns;
  }
  if (!IsWireGuardKey(record.publicKey)) {
    return ServerField::kPublicKey;
  }
  if (!IsEndpointHost(record.publicIp)) {
    return ServerField::kPublicIp;
  }
  if (!IsPort(record.port)) {
    return ServerField::kPort;
  }
  return std::nullopt;
}

}  // namespace

std::string_view ServerFieldKey(ServerField field) {
  switch (field) {
    case ServerField::kDns:
      return "dns";
    case ServerField::kPublicKey:
      return "public_key";
    case ServerField::kPublicIp:
      return "public_ip";
    case ServerField::kPort:
      return "port";
  }
  return {};
}

std::optional<ServerField> FindInvalidServerField(const ServerRecordValues& record) {
  return FirstInvalid(record);
}

std::optional<ServerField> FindInvalidServerField(const WideServerRecordValues& record) {
  return FirstInvalid(record);
}

}  // namespace contract
