#include "agent/tunnel_config.h"

#include <utility>
#include <vector>

#include "agent/config_syntax.h"
#include "agent/private_file.h"
#include "agent/secret_text.h"
#include "agent/tunnel_paths.h"
#include "agent/wide_format.h"
#include "agent/wide_text.h"

namespace agent {
namespace {

bool IsDnsList(std::wstring_view text) {
  return IsListOf(text, &IsIpAddress);
}
bool IsAllowedIps(std::wstring_view text) {
  return IsListOf(text, &IsIpAddressWithPrefix);
}
bool IsEndpointHost(std::wstring_view text) {
  return IsIpAddress(text) || IsHostName(text);
}
bool IsPrivateKey(std::wstring_view text) {
  return text.empty() || IsWireGuardKey(text);
}

}  // namespace

std::optional<const wchar_t*> FindInvalidField(const TunnelConfig& config) {
  const std::pair<const std::wstring*, bool (*)(std::wstring_view)> fields[] = {
      {&config.address, &IsIpAddressWithPrefix},
      {&config.privateKey, &IsPrivateKey},
      {&config.dns, &IsDnsList},
      {&config.peerPublicKey, &IsWireGuardKey},
      {&config.endpointHost, &IsEndpointHost},
      {&config.endpointPort, &IsPort},
      {&config.allowedIps, &IsAllowedIps},
  };
  const wchar_t* const names[] = {L"Address",  L"PrivateKey", L"DNS",       L"PublicKey",
                                  L"Endpoint", L"Endpoint",   L"AllowedIPs"};
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    if (!fields[i].second(*fields[i].first)) {
      return names[i];
    }
  }
  return std::nullopt;
}

std::optional<std::wstring> FormatTunnelConfig(const TunnelConfig& config) {
  const std::wstring host =
      IsIpv6Address(config.endpointHost) ? L"[" + config.endpointHost + L"]" : config.endpointHost;
  std::wstring text = fmt::format(
      L"[Interface]\nAddress = {}\nPrivateKey = {}\nListenPort = 51820\nDNS = {}\n[Peer]\n"
      L"PublicKey = {}\nEndpoint = {}:{}\nAllowedIPs = {}",
      config.address, config.privateKey, config.dns, config.peerPublicKey, host,
      config.endpointPort, config.allowedIps);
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
  WipeBytes(bytes);
  if (!written) {
    out_.Debug(L"Error CreateFile\n");
    return 0;
  }
  return 1;
}

void ConfigFile::DeleteConfigFile() {
  RemoveFileIfPresent(path());
}

std::int32_t WriteTunnelConfig(ConfigFile& file, Diagnostics& out, const TunnelConfig& config) {
  if (const auto invalid = FindInvalidField(config)) {
    out.Debug(FormatMessageText(L"Invalid TunnelConfig value : {}\n", *invalid));
    return 0;
  }
  auto text = FormatTunnelConfig(config);
  if (!text) {
    return 0;
  }
  const std::int32_t written = file.WriteConfigFile(*text);
  WipeText(*text);
  return written;
}

}  // namespace agent
