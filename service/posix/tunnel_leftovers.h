#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "service/service_log.h"

namespace service::posix {

// What a tunnel can leave behind once nothing holds it up: a kernel interface outlives the
// program that made it, and wg-quick's policy rules, its routing table and its nft tables stay
// when its take-down did not run (the tunnel program killed, the service crashed). Each is known
// by name: the tunnel's interface, and the number that the tunnel's configuration gives
// wg-quick as its firewall mark, which wg-quick takes as its table's number too.
class TunnelLeftovers {
 public:
  TunnelLeftovers(std::string interfaceName, std::uint32_t table, ServiceLog& log,
                  std::filesystem::path ip = "/sbin/ip",
                  std::filesystem::path nft = "/usr/sbin/nft");

  // Removes whatever of these is there, in the service's network namespace; says in the journal
  // what it found. Nothing there is no error.
  void Remove();

 private:
  bool Ip(const std::vector<std::string>& arguments) const;

  const std::string interfaceName_;
  const std::uint32_t table_;
  ServiceLog& log_;
  const std::filesystem::path ip_;
  const std::filesystem::path nft_;
};

}  // namespace service::posix
