#pragma once

#include <optional>
#include <string>

#include "service/posix/local_networks.h"
#include "service/traffic_block.h"

namespace service::posix {

// The nftables table the traffic block lives in: a table of the service's own, of the inet
// family so that one set of rules covers IPv4 and IPv6.
inline constexpr char kBlockTable[] = "inet tarvoneth";

// The script for `nft -f -` that replaces the block's table with one for `rules`, in one
// transaction; with `rules.allowLocalNetwork`, the prefixes `local` are let through too. Every
// value is checked and written back from its parsed form (addresses through inet_pton/inet_ntop,
// ports and prefix lengths as integers, the interface name from a short list of characters), so
// nothing from outside can add words of its own to the script. Nothing, with the reason in
// `error`, when a value does not pass.
std::optional<std::string> BlockRuleset(const BlockRules& rules, const LocalNetworks& local,
                                        std::string& error);

// The script that removes the block's table; it does nothing when the table is not there.
std::string LowerRuleset();

}  // namespace service::posix
