#pragma once

#include <string>

#include "contract/tunnel_grant.h"

namespace service {

// What may still leave the machine while the traffic block is up.
struct BlockRules {
  std::string interfaceName;    // the tunnel's interface: everything but DNS to others may use it
  std::string dnsAddress;       // the tunnel's DNS server: the only one DNS may go to
  std::string endpointAddress;  // the WireGuard server, on its UDP port
  long long endpointPort = 0;
  std::string controllerAddress;  // the controller, on its TCP port; empty for none
  long long controllerPort = 0;
  // The local network may be reached too: the private prefixes of the machine's other links,
  // their broadcast and mDNS, LLMNR and SSDP multicast (which the block finds and follows).
  bool allowLocalNetwork = false;
};

// The block's rules for a grant's tunnel over the tunnel's interface.
BlockRules BlockRulesFor(const contract::TunnelGrant& grant, const std::string& interfaceName);

// A firewall of the service's own that lets out only the tunnel's traffic, so that nothing
// leaks while the tunnel is up or being brought back. Loopback, DHCP and what IPv6 needs of the
// link stay open. What it stops is refused at once (a TCP reset, an ICMP "administratively
// prohibited"), never silently dropped.
class TrafficBlock {
 public:
  virtual ~TrafficBlock() = default;

  // Puts up the block for `rules`, replacing one that is up already. False, with the reason in
  // `error`, when a value is not what it should be or the firewall refused; nothing changes then.
  virtual bool Raise(const BlockRules& rules, std::string& error) = 0;
  // Takes the block down; a block that is not up is no error.
  virtual bool Lower(std::string& error) = 0;
};

}  // namespace service
