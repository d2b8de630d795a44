#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "agent/diagnostics.h"
#include "contract/server_record.h"
#include "contract/tunnel_grant.h"

namespace agent {

// The seven values of the client's WireGuard configuration, in template order.
struct TunnelConfig {
  std::wstring address;
  std::wstring privateKey;
  std::wstring dns;
  std::wstring peerPublicKey;
  std::wstring endpointHost;
  std::wstring endpointPort;
  std::wstring allowedIps;
};

// The name a server record's member has in the configuration ("DNS", "PublicKey", "Endpoint").
const wchar_t* ConfigName(contract::ServerField field);

// The configuration of a grant, with the device's private key, for a full tunnel.
TunnelConfig TunnelConfigOf(const contract::TunnelGrant& grant, std::wstring privateKey);

// The name of the first value that does not have its proper syntax, or nothing when all do.
// The private key may be empty (no key library: the line stays empty). The server's four values
// are checked by the rules the app applies to each record it loads.
std::optional<const wchar_t*> FindInvalidField(const TunnelConfig& config);

// Whether every value has its proper syntax; the first that has not is named on the debugger
// output ("Invalid TunnelConfig value : DNS").
bool CheckTunnelConfig(Diagnostics& out, const TunnelConfig& config);

// The nine-line configuration text, or nothing when it would not fit the 1024-character
// buffer. An IPv6 endpoint host is written in brackets, as the endpoint syntax requires.
std::optional<std::wstring> FormatTunnelConfig(const TunnelConfig& config);

// "conn.conf" in the program folder: UTF-16LE, no byte-order mark, LF line ends, no final line
// break, readable by the privileged owner only.
class ConfigFile {
 public:
  ConfigFile(std::filesystem::path programDirectory, Diagnostics& out);

  // modifyTunnel's kWritten, or kWriteFailed (the previous file then stays as it was).
  std::int32_t WriteConfigFile(const std::wstring& text);
  // Removes the file; a missing file is not an error.
  void DeleteConfigFile();

  std::filesystem::path path() const;

 private:
  std::filesystem::path programDirectory_;
  Diagnostics& out_;
};

// Checks and formats the values and writes the file: modifyTunnel's answer. A value without its
// proper syntax writes nothing (kNotWritten); a file that cannot be written is kWriteFailed.
std::int32_t WriteTunnelConfig(ConfigFile& file, Diagnostics& out, const TunnelConfig& config);

}  // namespace agent
