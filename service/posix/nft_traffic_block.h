#pragma once

#include <filesystem>
#include <string>

#include "service/traffic_block.h"

namespace service::posix {

// The traffic block as an nftables table of the service's own, loaded with `nft -f -`. The
// service's network namespace is the one it acts on.
class NftTrafficBlock : public TrafficBlock {
 public:
  explicit NftTrafficBlock(std::filesystem::path nft = "/usr/sbin/nft");

  bool Raise(const BlockRules& rules, std::string& error) override;
  bool Lower(std::string& error) override;

 private:
  // Runs nft on `script`; false, with nft's complaint in `error`, when it fails.
  bool Load(const std::string& script, std::string& error) const;

  std::filesystem::path nft_;
};

}  // namespace service::posix
