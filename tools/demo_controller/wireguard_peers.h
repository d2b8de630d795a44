#pragma once

#include <string>
#include <vector>

namespace demo {

// Adds and removes peers on the servers' WireGuard interfaces with the `wg` tool, run directly
// from an argument vector (never through a shell) so that no value can change the command.
// Given an `ip` tool, it also routes each peer's address to its interface, so that servers on
// several interfaces of one host can share one address pool: the reply to a device goes out
// through the interface it is a peer of.
class WireGuardPeers {
 public:
  WireGuardPeers(std::string wgProgram, std::string ipProgram);

  // `wg set <interface> peer <key> allowed-ips <address>/32`, then (with an `ip` tool)
  // `ip route replace <address>/32 dev <interface>`
  bool AddPeer(const std::string& interfaceName, const std::string& publicKey,
               const std::string& address) const;
  // `wg set <interface> peer <key> remove`
  bool RemovePeer(const std::string& interfaceName, const std::string& publicKey) const;

 private:
  static bool Run(const std::string& program, const std::vector<std::string>& arguments);

  std::string wgProgram_;
  std::string ipProgram_;  // empty: routes are left alone
};

}  // namespace demo
