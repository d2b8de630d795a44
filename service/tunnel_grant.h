#pragma once

#include "engine/encodable_value.h"
#include "service/traffic_block.h"

namespace service {

// What the service keeps of a modifyTunnel that wrote the tunnel's configuration: the values the
// traffic block and the health watch need. The texts are as the window sent them; the block
// checks them before it uses any.
struct TunnelGrant {
  std::string dnsAddress;
  std::string endpointAddress;
  long long endpointPort = 0;
  std::string controllerAddress;  // empty when the window named no controller
  long long controllerPort = 0;
  bool blockTraffic = true;
  bool allowLocalNetwork = false;

  // The block's rules for this grant over the tunnel's interface.
  BlockRules Rules(const std::string& interfaceName) const;
};

// Reads modifyTunnel's argument map: the server record's "dns", "public_ip" and "port", the
// controller's "address:port" ("[v6]:port"), the block's switch ("0" turns it off; anything
// else, or nothing, leaves it on) and the local network's ("1" lets it through the block;
// anything else, or nothing, does not). A value that cannot be read stays empty (a port 0).
TunnelGrant ReadTunnelGrant(const engine::EncodableValue& argument);

}  // namespace service
