/*
 * Builds the WireGuard configuration from a grant and a private key, and stores it as a private
 * UTF-16LE file. WriteTunnelConfig runs the chain: check every value, format the text, write the
 * file, wipe the text. The check has to come first because FormatTunnelConfig puts the values into
 * its template unescaped. A bad value or an oversized text ends the chain before the file is
 * touched.
 */
#include "agent/tunnel_config.h"

#include <utility>
#include <vector>

#include "agent/private_file.h"
#include "agent/secret_text.h"
#include "agent/tunnel_paths.h"
#include "agent/wide_format.h"
#include "agent/wide_text.h"
#include "contract/agent_contract.h"
#include "contract/config_syntax.h"
#include "contract/server_record.h"

namespace agent {
namespace {

bool IsAllowedIps(std::wstring_view text) {
  return contract::IsListOf(text, &contract::IsIpAddressWithPrefix);
}
bool IsPrivateKey(std::wstring_view text) {
  return text.empty() || contract::IsWireGuardKey(text);
}

}  // namespace

const wchar_t* ConfigName(contract::ServerField field) {
  switch (field) {
    case contract::ServerField::kDns:
      return L"DNS";
    case contract::ServerField::kPublicKey:
      return L"PublicKey";
    case contract::ServerField::kPublicIp:
    case contract::ServerField::kPort:
      return L"Endpoint";
  }
  return L"Endpoint";
}

TunnelConfig TunnelConfigOf(const contract::TunnelGrant& grant, std::wstring privateKey) {
  // The aggregate is filled by position, so this order must match TunnelConfig's members; all are
  // wide strings, and a swapped pair would still compile. The last value covers every IPv4
  // address.
  return {Widen(grant.privateIp),
          std::move(privateKey),
          Widen(grant.dns),
          Widen(grant.serverPublicKey),
          Widen(grant.serverHost),
          std::to_wstring(grant.serverPort),
          L"0.0.0.0/0"};
}

std::optional<const wchar_t*> FindInvalidField(const TunnelConfig& config) {
  if (!contract::IsIpAddressWithPrefix(config.address)) {
    return L"Address";
  }
  if (!IsPrivateKey(config.privateKey)) {
    return L"PrivateKey";
  }
  // The server's values pass the same check as the app's on loading the server list.
  if (const auto field = contract::FindInvalidServerField(contract::WideServerRecordValues{
          config.dns, config.peerPublicKey, config.endpointHost, config.endpointPort})) {
    // Host and port share one name, so a bad port is reported as "Endpoint".
    return ConfigName(*field);
  }
  if (!IsAllowedIps(config.allowedIps)) {
    return L"AllowedIPs";
  }
  return std::nullopt;
}

bool CheckTunnelConfig(Diagnostics& out, const TunnelConfig& config) {
  if (const auto invalid = FindInvalidField(config)) {
    out.Debug(FormatMessageText(L"Invalid TunnelConfig value : {}\n", *invalid));
    return false;
  }
  return true;
}

std::optional<std::wstring> FormatTunnelConfig(const TunnelConfig& config) {
  // Brackets keep the address's colons apart from the port's: 2001:db8::1 with port 443 becomes
  // [2001:db8::1]:443.
  const std::wstring host = contract::IsIpv6Address(config.endpointHost)
                                ? L"[" + config.endpointHost + L"]"
                                : config.endpointHost;
  std::wstring text = fmt::format(
      L"[Interface]\nAddress = {}\nPrivateKey = {}\nListenPort = 51820\nDNS = {}\n[Peer]\n"
      L"PublicKey = {}\nEndpoint = {}:{}\nAllowedIPs = {}",
      config.address, config.privateKey, config.dns, config.peerPublicKey, host,
      config.endpointPort, config.allowedIps);
  // The capacity counts a terminator, so 1023 characters pass and 1024 do not. The text is refused
  // rather than cut, since a cut would lose its end, the AllowedIPs line. It already holds the
  // private key, hence the wipe.
  if (text.size() >= kMessageCapacity) {
    WipeText(text);
    return std::nullopt;
  }
  return text;
}

ConfigFile::ConfigFile(std::filesystem::path programDirectory, Diagnostics& out)
    : programDirectory_(std::move(programDirectory)), out_(out) {}

std::filesystem::path ConfigFile::path() const {
  return programDirectory_ / kConfigFileName;
}

std::int32_t ConfigFile::WriteConfigFile(const std::wstring& text) {
  const std::filesystem::path file = path();
  out_.Line("dir : " + file.string());
  std::vector<std::uint8_t> bytes = EncodeUtf16Le(text);
  const bool written = WritePrivateFile(file, bytes);
  // The encoded bytes are another copy of the private key, so they are wiped before the result is
  // looked at, on success and failure alike.
  WipeBytes(bytes);
  if (!written) {
    out_.Debug(L"Error CreateFile\n");
    return contract::agent_channel::modify_tunnel::kWriteFailed;
  }
  return contract::agent_channel::modify_tunnel::kWritten;
}

void ConfigFile::DeleteConfigFile() {
  RemoveFileIfPresent(path());
}

std::int32_t WriteTunnelConfig(ConfigFile& file, Diagnostics& out, const TunnelConfig& config) {
  using contract::agent_channel::modify_tunnel::kNotWritten;
  if (!CheckTunnelConfig(out, config)) {
    return kNotWritten;
  }
  auto text = FormatTunnelConfig(config);
  if (!text) {
    return kNotWritten;
  }
  const std::int32_t written = file.WriteConfigFile(*text);
  // Only the formatted copy is wiped here; the key inside `config` remains the caller's to wipe.
  WipeText(*text);
  return written;
}

}  // namespace agent
