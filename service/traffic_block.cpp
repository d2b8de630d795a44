/*
 * Copies a grant's addresses, ports and local-network switch into the traffic block's rules,
 * unchecked; without a controller, its address stays empty and its port 0.
 */
#include "service/traffic_block.h"

namespace service {

BlockRules BlockRulesFor(const contract::TunnelGrant& grant, const std::string& interfaceName) {
  BlockRules rules;
  rules.interfaceName = interfaceName;
  rules.dnsAddress = grant.dns;
  rules.endpointAddress = grant.serverHost;
  rules.endpointPort = grant.serverPort;
  if (grant.controller) {
    rules.controllerAddress = grant.controller->address;
    rules.controllerPort = grant.controller->port;
  }
  rules.allowLocalNetwork = grant.allowLocalNetwork;
  return rules;
}

}  // namespace service
