#pragma once

#include <optional>
#include <string>

#include "service/posix/local_networks.h"
#include "service/traffic_block.h"

namespace service::posix {

// The nftables table the traffic block lives in: a table of the service's own, of the inet
// family so that one set of rules covers IPv4 and IPv6.
inline constexpr char kBlockTable[] = "inet tarvoneth";

// What becomes of a DNS query to another server than the tunnel's while the local network is
// not let through.
enum class OtherDns {
  // Handed to the tunnel's DNS server, which answers in the other server's name. A local
  // resolver that routes a domain to a LAN server (systemd-resolved with the LAN's search
  // domain) gets an answer at once: refused queries it retries until it gives up, and its stub
  // then leaves the program asking to time out (20 s for glibc).
  kRedirect,
  // Refused like any other blocked packet: for a kernel without NAT.
  kRefuse,
};

// The script for `nft -f -` that replaces the block's table with one for `rules`, in one
// transaction; with `rules.allowLocalNetwork`, the prefixes `local` are let through too, and
// without it DNS to other servers is handled as `otherDns` says. Every
// value is checked and written back from its parsed form (addresses through inet_pton/inet_ntop,
// ports and prefix lengths as integers, the interface name from a short list of characters), so
// nothing from outside can add words of its own to the script. Nothing, with the reason in
// `error`, when a value does not pass.
std::optional<std::string> BlockRuleset(const BlockRules& rules, const LocalNetworks& local,
                                        OtherDns otherDns, std::string& error);

// The script that removes the block's table; it does nothing when the table is not there.
std::string LowerRuleset();

}  // namespace service::posix
