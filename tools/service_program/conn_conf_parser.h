#pragma once

#include <string>
#include <variant>

#include "agent/tunnel_config.h"

namespace service_program {

// What the service program runs: the values of "conn.conf", each checked for its syntax.
struct TunnelDefinition {
  agent::TunnelConfig config;
  std::wstring listenPort;
};

struct ParseError {
  std::string message;
};

// Reads "conn.conf" as the client writes it: UTF-16LE, LF line ends, the [Interface] section
// with Address, PrivateKey, ListenPort and DNS, then the [Peer] section with PublicKey,
// Endpoint and AllowedIPs, each key exactly once, and nothing else. Anything more or less is
// refused with a message that quotes the offending line (never a private key).
std::variant<TunnelDefinition, ParseError> ParseConnConf(const std::wstring& text);

// How often the tunnel sends a keepalive to its peer. It keeps a live peer's handshake fresh
// (renewed about every two minutes), which is how the service tells a live peer from a gone one.
constexpr int kPersistentKeepaliveSeconds = 25;

// The configuration for wg-quick, built from the checked values, with the keepalive added to
// its [Peer] (it is not one of conn.conf's lines).
std::string FormatWgQuickConfig(const TunnelDefinition& definition);

}  // namespace service_program
