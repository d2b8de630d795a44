/*
 * Turns the text of the configuration into checked values, and those values into input for
 * wg-quick. ParseConnConf walks the lines once, tracking the current section and looking up each
 * key in kKeys, which names the check for its value. The first problem ends the parse with a
 * message. Only after every key in the table has been found are the values copied into a
 * TunnelDefinition, which FormatWgQuickConfig later prints.
 */
#include "conn_conf_parser.h"

#include <array>
#include <map>
#include <optional>

#include "agent/posix/tunnel_interface.h"
#include "agent/secret_text.h"
#include "agent/wide_text.h"
#include "contract/config_syntax.h"

namespace service_program {
namespace {

using agent::Narrow;

// One permitted key: the section it belongs to, its exact name, and the syntax check for its
// trimmed value.
struct Key {
  const wchar_t* section;
  const wchar_t* name;
  bool (*valid)(std::wstring_view);
};

// Gives the list check the one-argument form that Key::valid needs.
bool IsDnsList(std::wstring_view text) {
  return contract::IsListOf(text, &contract::IsIpAddress);
}
bool IsPrefixList(std::wstring_view text) {
  return contract::IsListOf(text, &contract::IsIpAddressWithPrefix);
}

// "host:port", the host an IPv4 address, a host name or an IPv6 address in brackets.
bool IsEndpoint(std::wstring_view text) {
  // The last colon, because an IPv6 host has its own: "[fd00::1]:51820" splits into "[fd00::1]"
  // and "51820".
  const std::size_t colon = text.rfind(L':');
  if (colon == std::wstring_view::npos || !contract::IsPort(text.substr(colon + 1))) {
    return false;
  }
  const std::wstring_view host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == L'[' && host.back() == L']') {
    return contract::IsIpv6Address(host.substr(1, host.size() - 2));
  }
  // Without brackets the split is ambiguous: "fd00::1:51820" would pass as host "fd00::1" with
  // port 51820, though the whole could be an address too.
  if (contract::IsIpv6Address(host)) {
    return false;  // an IPv6 host needs its brackets
  }
  return contract::IsIpAddress(host) || contract::IsHostName(host);
}

// Serves as the list of permitted keys and of required ones. A row added here makes that key
// mandatory, and ParseConnConf must also copy its value into the definition.
constexpr std::array<Key, 7> kKeys{{
    {L"Interface", L"Address", &contract::IsIpAddressWithPrefix},
    {L"Interface", L"PrivateKey", &contract::IsWireGuardKey},
    {L"Interface", L"ListenPort", &contract::IsPort},
    {L"Interface", L"DNS", &IsDnsList},
    {L"Peer", L"PublicKey", &contract::IsWireGuardKey},
    {L"Peer", L"Endpoint", &IsEndpoint},
    {L"Peer", L"AllowedIPs", &IsPrefixList},
}};

// The result is a view into the caller's text and is valid only as long as that text.
std::wstring_view Trim(std::wstring_view text) {
  while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) {
    text.remove_suffix(1);
  }
  return text;
}

ParseError Refuse(std::size_t lineNumber, const std::string& what) {
  return {"conn.conf line " + std::to_string(lineNumber) + ": " + what};
}

}  // namespace

std::variant<TunnelDefinition, ParseError> ParseConnConf(const std::wstring& text) {
  // Runs before any line is quoted in a message. It also refuses tabs and carriage returns, so a
  // file with CRLF line ends fails here.
  for (const wchar_t c : text) {
    if (c != L'\n' && (c < 0x20 || c > 0x7E)) {
      return ParseError{"conn.conf holds a control or non-ASCII character"};
    }
  }
  std::map<std::wstring, std::wstring> values;  // "Section.Key" -> value
  std::wstring section;
  std::size_t lineNumber = 0;
  std::size_t start = 0;
  // Also runs when start equals the size, so an LF at the very end yields one more, empty line.
  // Empty lines have no "=" and are refused.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(L'\n', start), text.size());
    const std::wstring_view line(text.data() + start, end - start);
    // On the last line end is the size, so start passes it and the loop ends.
    start = end + 1;
    ++lineNumber;

    if (line == L"[Interface]" || line == L"[Peer]") {
      const std::wstring name(line.substr(1, line.size() - 2));
      // Interface is accepted only as the first section and Peer only directly after it, which
      // rules out repeats too.
      const bool inOrder =
          (name == L"Interface" && section.empty()) || (name == L"Peer" && section == L"Interface");
      if (!inOrder) {
        return Refuse(lineNumber, "section out of place or repeated: " + Narrow(line));
      }
      section = name;
      continue;
    }
    // The first "=" ends the key name; later ones, such as the padding of a base64 key, stay in
    // the value.
    const std::size_t equals = line.find(L'=');
    if (equals == std::wstring_view::npos || section.empty()) {
      return Refuse(lineNumber, "not a key = value line in a section: \"" + Narrow(line) + "\"");
    }
    const std::wstring key(Trim(line.substr(0, equals)));
    const std::wstring_view value = Trim(line.substr(equals + 1));
    const Key* known = nullptr;
    for (const auto& candidate : kKeys) {
      if (section == candidate.section && key == candidate.name) {
        known = &candidate;
      }
    }
    if (known == nullptr) {
      return Refuse(lineNumber, "unknown key \"" + Narrow(key) + "\" in [" + Narrow(section) + "]");
    }
    // emplace leaves an existing entry alone and reports false, which is how a repeat is noticed.
    if (!values.emplace(section + L"." + key, std::wstring(value)).second) {
      return Refuse(lineNumber, "duplicate key \"" + Narrow(key) + "\"");
    }
    if (!known->valid(value)) {
      // The message goes to the log, so a bad private key is named but its value is left out.
      const bool secret = key == L"PrivateKey";
      return Refuse(lineNumber, "bad value for " + Narrow(key) +
                                    (secret ? std::string() : ": \"" + Narrow(value) + "\""));
    }
  }
  // From here on each lookup in values finds an entry that has passed its check.
  for (const auto& key : kKeys) {
    if (!values.contains(std::wstring(key.section) + L"." + key.name)) {
      return ParseError{"conn.conf lacks " + Narrow(key.name) + " in [" + Narrow(key.section) +
                        "]"};
    }
  }
  TunnelDefinition definition;
  definition.config.address = values[L"Interface.Address"];
  definition.config.privateKey = values[L"Interface.PrivateKey"];
  definition.config.dns = values[L"Interface.DNS"];
  definition.listenPort = values[L"Interface.ListenPort"];
  definition.config.peerPublicKey = values[L"Peer.PublicKey"];
  const std::wstring& endpoint = values[L"Peer.Endpoint"];
  // Splits as IsEndpoint does. An IPv6 host keeps its brackets, so FormatWgQuickConfig can join
  // host and port with a plain colon.
  const std::size_t colon = endpoint.rfind(L':');
  definition.config.endpointHost = endpoint.substr(0, colon);
  definition.config.endpointPort = endpoint.substr(colon + 1);
  definition.config.allowedIps = values[L"Peer.AllowedIPs"];
  // Wipes the map's copy once the definition has its own, which the caller has to wipe.
  agent::WipeText(values[L"Interface.PrivateKey"]);
  return definition;
}

// Relies on values without line breaks, as ParseConnConf yields them; a break would start a new
// line in the output. The returned text holds the private key, so the caller must wipe it after
// use.
std::string FormatWgQuickConfig(const TunnelDefinition& definition) {
  const agent::TunnelConfig& c = definition.config;
  return "[Interface]\nPrivateKey = " + Narrow(c.privateKey) +
         "\nListenPort = " + Narrow(definition.listenPort) +
         "\nFwMark = " + std::to_string(agent::posix::kTunnelTable) +
         "\nAddress = " + Narrow(c.address) + "\nDNS = " + Narrow(c.dns) +
         "\n\n[Peer]\nPublicKey = " + Narrow(c.peerPublicKey) +
         "\nEndpoint = " + Narrow(c.endpointHost) + ":" + Narrow(c.endpointPort) +
         "\nAllowedIPs = " + Narrow(c.allowedIps) +
         "\nPersistentKeepalive = " + std::to_string(kPersistentKeepaliveSeconds) + "\n";
}

}  // namespace service_program
