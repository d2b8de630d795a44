#pragma once

#include <string>
#include <vector>

namespace demo {

// Adds and removes peers on the servers' WireGuard interfaces with the `wg` tool, run directly
// from an argument vector (never through a shell) so that no value can change the command.
class WireGuardPeers {
 public:
  explicit WireGuardPeers(std::string wgProgram);

  // `wg set <interface> peer <key> allowed-ips <address>/32`
  bool AddPeer(const std::string& interfaceName, const std::string& publicKey,
               const std::string& address) const;
  // `wg set <interface> peer <key> remove`
  bool RemovePeer(const std::string& interfaceName, const std::string& publicKey) const;

 private:
  bool Run(const std::vector<std::string>& arguments) const;

  std::string wgProgram_;
};

}  // namespace demo
