#include "service/posix/traffic_block_ruleset.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace service::posix {
namespace {

// An address in its canonical text and the nft keyword of its family ("ip", "ip6").
struct Address {
  std::string text;
  const char* family = nullptr;
};

std::optional<Address> ParseAddress(const std::string& text) {
  in6_addr bytes{};
  char printed[INET6_ADDRSTRLEN] = {};
  for (const int family : {AF_INET, AF_INET6}) {
    if (::inet_pton(family, text.c_str(), &bytes) == 1 &&
        ::inet_ntop(family, &bytes, printed, sizeof printed) != nullptr) {
      return Address{printed, family == AF_INET ? "ip" : "ip6"};
    }
  }
  return std::nullopt;
}

bool IsPort(long long port) {
  return port >= 1 && port <= 65535;
}

bool IsInterfaceName(const std::string& name) {
  return !name.empty() && name.size() < IFNAMSIZ &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) {
           return std::isalnum(c) != 0 || c == '_' || c == '-' || c == '.';
         });
}

// "ip daddr 192.0.2.1 tcp dport 443 accept"
std::string AcceptTo(const Address& address, const char* protocol, long long port) {
  return std::string(address.family) + " daddr " + address.text + " " + protocol + " dport " +
         std::to_string(port) + " accept";
}

// "192.168.1.0/24" as its address and length; nothing when it is not a prefix.
std::optional<std::pair<Address, int>> ParsePrefix(const std::string& text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos || slash + 1 >= text.size() || text.size() - slash > 4) {
    return std::nullopt;
  }
  const std::string digits = text.substr(slash + 1);
  if (digits.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const auto address = ParseAddress(text.substr(0, slash));
  const int length = std::stoi(digits);
  if (!address || length > (std::string(address->family) == "ip" ? 32 : 128)) {
    return std::nullopt;
  }
  return std::make_pair(*address, length);
}

// The rules that let the local network through: its prefixes, by family, and the multicast
// that finds and names its devices (mDNS, LLMNR, SSDP), IGMP to join it, and the broadcast.
std::optional<std::string> LocalNetworkRules(const LocalNetworks& local, std::string& error) {
  std::string ip4;
  std::string ip6;
  for (const std::string& text : local) {
    const auto prefix = ParsePrefix(text);
    if (!prefix) {
      error = "a local network is not a prefix";
      return std::nullopt;
    }
    std::string& list = std::string(prefix->first.family) == "ip" ? ip4 : ip6;
    list += (list.empty() ? "" : ", ") + prefix->first.text + "/" + std::to_string(prefix->second);
  }
  std::string rules;
  if (!ip4.empty()) {
    rules += "\t\tip daddr { " + ip4 + " } accept\n";
  }
  if (!ip6.empty()) {
    rules += "\t\tip6 daddr { " + ip6 + " } accept\n";
  }
  rules +=
      "\t\tip daddr { 224.0.0.251, 224.0.0.252, 239.255.255.250, 255.255.255.255 } accept\n"
      "\t\tip6 daddr { ff02::fb, ff02::1:3, ff02::c } accept\n"
      "\t\tip protocol igmp accept\n";
  return rules;
}

// "ip daddr 10.7.0.1 meta l4proto { tcp, udp } th dport 53": DNS to the server `dns`.
std::string DnsTo(const Address& dns) {
  return std::string(dns.family) + " daddr " + dns.text + " meta l4proto { tcp, udp } th dport 53";
}

// The chains that hand DNS queries bound for other servers to the tunnel's server `dns`: the
// destination is rewritten before the packet leaves (the kernel routes it again, into the
// tunnel), and its source becomes the tunnel's address on the way out, so that the server
// answers through the tunnel and the answer reaches the asker as if from the server it asked.
// Loopback, the tunnel itself and the exceptions `keep` (the endpoint, the controller) are left
// as they are. A handed-over query whose new way is not the tunnel (the tunnel is not up yet,
// or its routes are gone) is stopped before it leaves.
std::string DnsRedirectChains(const std::string& tunnel, const Address& dns,
                              const std::string& keep) {
  return "\tchain redirect-dns {\n"
         "\t\ttype nat hook output priority -100; policy accept;\n"
         "\t\toifname { \"lo\", \"" +
         tunnel + "\" } accept\n" + keep + "\t\tmeta nfproto " +
         (std::string(dns.family) == "ip" ? "ipv4" : "ipv6") +
         " meta l4proto { tcp, udp } th dport 53 dnat " + dns.family + " to " + dns.text +
         "\n"
         "\t}\n"
         "\tchain redirected-dns-way {\n"
         "\t\ttype filter hook postrouting priority 0; policy accept;\n"
         "\t\toifname != \"" +
         tunnel + "\" ct status dnat " + DnsTo(dns) +
         " drop\n"
         "\t}\n"
         "\tchain redirected-dns-source {\n"
         "\t\ttype nat hook postrouting priority 100; policy accept;\n"
         "\t\toifname \"" +
         tunnel + "\" ct status dnat " + DnsTo(dns) +
         " masquerade\n"
         "\t}\n";
}

}  // namespace

std::optional<std::string> BlockRuleset(const BlockRules& rules, const LocalNetworks& local,
                                        OtherDns otherDns, std::string& error) {
  if (!IsInterfaceName(rules.interfaceName)) {
    error = "the tunnel's interface name is not one";
    return std::nullopt;
  }
  const auto dns = ParseAddress(rules.dnsAddress);
  if (!dns) {
    error = "the tunnel's DNS server is not an IP address";
    return std::nullopt;
  }
  const auto endpoint = ParseAddress(rules.endpointAddress);
  if (!endpoint || !IsPort(rules.endpointPort)) {
    error = "the WireGuard endpoint is not an IP address and port";
    return std::nullopt;
  }
  std::string localRules;
  if (rules.allowLocalNetwork) {
    auto made = LocalNetworkRules(local, error);
    if (!made) {
      return std::nullopt;
    }
    localRules = std::move(*made);
  }
  std::optional<Address> controller;
  if (!rules.controllerAddress.empty()) {
    controller = ParseAddress(rules.controllerAddress);
    if (!controller || !IsPort(rules.controllerPort)) {
      error = "the controller is not an IP address and port";
      return std::nullopt;
    }
  }

  const std::string tunnel = "oifname \"" + rules.interfaceName + "\"";
  const std::string dns53 = DnsTo(*dns);
  // The tunnel's own packets, and the way back to the controller for a new grant.
  std::string exceptions = "\t\t" + AcceptTo(*endpoint, "udp", rules.endpointPort) + "\n";
  if (controller) {
    exceptions += "\t\t" + AcceptTo(*controller, "tcp", rules.controllerPort) + "\n";
  }
  const bool redirect = !rules.allowLocalNetwork && otherDns == OtherDns::kRedirect;

  std::string chain;
  const auto rule = [&chain](const std::string& text) { chain += "\t\t" + text + "\n"; };
  rule("type filter hook output priority filter; policy drop;");
  // Local traffic, a local resolver's included (it forwards to the tunnel's DNS server).
  rule("oifname \"lo\" accept");
  // The exceptions come before the DNS rule, so that a server listening on port 53 stays
  // reachable.
  chain += exceptions;
  // DNS only to the tunnel's server, through the tunnel: a query to any other server is
  // refused, even one that would go through the tunnel or to a link-local router.
  rule(tunnel + " " + dns53 + " accept");
  if (redirect) {
    // A query handed to the tunnel's server: this hook still sees the interface it was first
    // routed to; its new way is checked on the way out.
    rule("ct status dnat " + dns53 + " accept");
  }
  // The local network, when it is let through, before the DNS rule: its DNS servers answer
  // local names (and any other: a firewall cannot tell names apart).
  chain += localRules;
  rule("meta l4proto { tcp, udp } th dport 53 goto refuse");
  rule(tunnel + " accept");
  // What keeps the local link working: DHCP, and of IPv6's link-local traffic only neighbour
  // and router discovery (duplicate address detection included), multicast listener reports
  // and DHCPv6. Name lookups by LLMNR or mDNS and other multicast stay in.
  rule("udp sport 68 udp dport 67 accept");
  rule(
      "icmpv6 type { mld-listener-report, mld-listener-done, nd-router-solicit, "
      "nd-neighbor-solicit, nd-neighbor-advert, mld2-listener-report } accept");
  rule("meta nfproto ipv6 udp sport 546 udp dport 547 accept");
  // Everything else is refused rather than dropped, so that a program learns at once that the
  // way is closed instead of waiting for its time-out. No rule for established flows: one
  // opened before the block came up, outside the tunnel, would go on outside it. The allowed
  // flows' own packets match the rules above, and what comes in is not filtered.
  rule("goto refuse");

  return LowerRuleset() + "table " + kBlockTable + " {\n" +
         "\tchain refuse {\n"
         "\t\tmeta l4proto tcp reject with tcp reset\n"
         "\t\treject with icmpx type admin-prohibited\n"
         "\t}\n"
         "\tchain output {\n" +
         chain + "\t}\n" +
         (redirect ? DnsRedirectChains(rules.interfaceName, *dns, exceptions) : "") + "}\n";
}

std::string LowerRuleset() {
  // Declaring the table first makes the delete succeed when it is not there.
  return std::string("table ") + kBlockTable + "\ndelete table " + kBlockTable + "\n";
}

}  // namespace service::posix
