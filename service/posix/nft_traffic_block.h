#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "agent/posix/epoll_loop.h"
#include "service/posix/address_change_watch.h"
#include "service/posix/local_networks.h"
#include "service/service_log.h"
#include "service/traffic_block.h"

namespace service::posix {

// The traffic block as an nftables table of the service's own, loaded with `nft -f -`. The
// service's network namespace is the one it acts on. A block that lets the local network
// through reads its prefixes as it rises and follows the machine's address changes from the
// loop, replacing the table in one transaction when they change.
class NftTrafficBlock : public TrafficBlock {
 public:
  NftTrafficBlock(agent::posix::EpollLoop& loop, ServiceLog& log,
                  std::filesystem::path nft = "/usr/sbin/nft");

  bool Raise(const BlockRules& rules, std::string& error) override;
  bool Lower(std::string& error) override;

 private:
  // Loads the block for `rules` and `networks`, DNS to other servers redirected to the tunnel's
  // where the kernel can; false, with the reason in `error`, when it cannot rise.
  bool LoadBlock(const BlockRules& rules, const LocalNetworks& networks, std::string& error) const;
  // Runs nft on `script`; false, with nft's complaint in `error`, when it fails.
  bool Load(const std::string& script, std::string& error) const;
  // The local network's prefixes changed, perhaps: the block follows them.
  void Follow();

  agent::posix::EpollLoop& loop_;
  ServiceLog& log_;
  std::filesystem::path nft_;
  // The rules of a block that is up and lets the local network through, and its prefixes.
  std::optional<BlockRules> local_;
  LocalNetworks networks_;
  std::unique_ptr<AddressChangeWatch> addresses_;
};

}  // namespace service::posix
