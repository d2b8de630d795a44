// The traffic block's script: values that could change what nft does are refused before nft
// runs.
#include "service/posix/traffic_block_ruleset.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "agent/posix/epoll_loop.h"
#include "service/posix/nft_traffic_block.h"
#include "support/temp_dir.h"

namespace service::posix {
namespace {

// Baseline that the tests copy and then change in one or two fields, so a refusal or a changed
// rule can be traced to that field. The addresses and ports set here reappear literally in the
// script texts searched for below.
BlockRules GoodRules() {
  return {"trv0000abcd", "10.7.0.1", "203.0.113.7", 51820, "192.0.2.1", 443};
}

TEST(TrafficBlockRuleset, ABadValueIsRefusedBeforeNftRuns) {
  // A stand-in for nft that leaves a mark when it runs.
  const test_support::TempDir dir;
  const auto nft = dir / "nft";
  const auto mark = dir / "ran";
  std::ofstream(nft) << "#!/bin/sh\ntouch '" << mark.string() << "'\n";
  ::chmod(nft.c_str(), 0755);
  agent::posix::EpollLoop loop;
  std::ostringstream journal;
  ServiceLog log{journal};
  NftTrafficBlock block(loop, log, nft);

  // Each lambda captures nothing, so it converts to a plain function pointer and the table needs
  // no std::function.
  struct Case {
    const char* name;
    void (*spoil)(BlockRules&);
  };
  // Every entry spoils one field. The last name has 16 characters, while Linux allows 15 plus the
  // terminating null; port 70000 is above 65535.
  const Case cases[] = {
      {"endpoint with a space", [](BlockRules& r) { r.endpointAddress = "203.0.113.7 accept"; }},
      {"endpoint with ';'", [](BlockRules& r) { r.endpointAddress = "203.0.113.7;"; }},
      {"endpoint name", [](BlockRules& r) { r.endpointAddress = "vpn.example"; }},
      {"endpoint port 0", [](BlockRules& r) { r.endpointPort = 0; }},
      {"endpoint port 70000", [](BlockRules& r) { r.endpointPort = 70000; }},
      {"controller with ';'", [](BlockRules& r) { r.controllerAddress = "192.0.2.1; flush"; }},
      {"controller port 0", [](BlockRules& r) { r.controllerPort = 0; }},
      {"controller port 70000", [](BlockRules& r) { r.controllerPort = 70000; }},
      {"scoped DNS", [](BlockRules& r) { r.dnsAddress = "fe80::1%eth0"; }},
      {"no DNS", [](BlockRules& r) { r.dnsAddress.clear(); }},
      {"interface with a quote", [](BlockRules& r) { r.interfaceName = "trv\" accept"; }},
      {"interface too long", [](BlockRules& r) { r.interfaceName = "trv0123456789abc"; }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so no earlier spoiled value can cause the refusal.
    BlockRules rules = GoodRules();
    c.spoil(rules);
    std::string error;
    EXPECT_FALSE(BlockRuleset(rules, {}, OtherDns::kRedirect, error).has_value()) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    error.clear();
    EXPECT_FALSE(block.Raise(rules, error)) << c.name;
    // The mark is not removed between cases: once one case lets nft run, the later ones report it
    // too.
    EXPECT_FALSE(std::filesystem::exists(mark)) << c.name << ": nft ran";
  }

  std::string error;
  EXPECT_TRUE(block.Raise(GoodRules(), error)) << error;
  EXPECT_TRUE(std::filesystem::exists(mark)) << "good values do reach nft";
}

TEST(TrafficBlockRuleset, ValuesAreWrittenInTheirParsedForm) {
  BlockRules rules = GoodRules();
  // The parsed form is lower case with the zero groups folded into "::", giving 2001:db8::7.
  rules.endpointAddress = "2001:DB8:0:0::7";
  // Only the address is emptied. The port stays 443, so the missing address alone must suppress
  // the controller's rule.
  rules.controllerAddress.clear();
  std::string error;
  const auto script = BlockRuleset(rules, {}, OtherDns::kRedirect, error);
  ASSERT_TRUE(script.has_value()) << error;
  EXPECT_NE(script->find("ip6 daddr 2001:db8::7 udp dport 51820 accept"), std::string::npos)
      << *script;
  EXPECT_EQ(script->find("tcp dport"), std::string::npos) << "no controller, no rule for one";
}

TEST(TrafficBlockRuleset, TheLocalNetworkIsLetThroughOnlyWhenAllowedAndBeforeDnsIsRefused) {
  const LocalNetworks local{"192.168.1.0/24", "fd12:3456::/64", "fe80::/64"};
  BlockRules rules = GoodRules();
  std::string error;
  // The networks are passed in here as well, so the flag is the only difference from the second
  // script.
  const auto closed = BlockRuleset(rules, local, OtherDns::kRedirect, error);
  ASSERT_TRUE(closed.has_value()) << error;
  EXPECT_EQ(closed->find("192.168.1.0/24"), std::string::npos) << "not allowed: not let through";
  EXPECT_EQ(closed->find("224.0.0.251"), std::string::npos);

  rules.allowLocalNetwork = true;
  const auto open = BlockRuleset(rules, local, OtherDns::kRedirect, error);
  ASSERT_TRUE(open.has_value()) << error;
  // IPv4 and IPv6 need separate sets, since "ip daddr" and "ip6 daddr" each match one family. The
  // multicast and broadcast addresses are not in `local`; the script adds them itself.
  for (const char* rule : {
           "ip daddr { 192.168.1.0/24 } accept",
           "ip6 daddr { fd12:3456::/64, fe80::/64 } accept",
           "ip daddr { 224.0.0.251, 224.0.0.252, 239.255.255.250, 255.255.255.255 } accept",
           "ip6 daddr { ff02::fb, ff02::1:3, ff02::c } accept",
       }) {
    const std::size_t at = open->find(rule);
    ASSERT_NE(at, std::string::npos) << rule << "\n" << *open;
    EXPECT_LT(at, open->find("th dport 53 goto refuse")) << "a LAN DNS server answers: " << rule;
  }
  // No local network found: only its multicast, and no empty set for nft to refuse.
  const auto none = BlockRuleset(rules, {}, OtherDns::kRedirect, error);
  ASSERT_TRUE(none.has_value()) << error;
  EXPECT_EQ(none->find("daddr { }"), std::string::npos) << *none;
  // Prefix lengths end at 32 for IPv4 and 128 for IPv6; a missing length, a non-numeric one,
  // trailing text or a name is refused too.
  for (const char* bad : {"192.168.1.0/33", "192.168.1.0", "fd00::/129", "10.0.0.0/8; flush",
                          "10.0.0.0/x", "lan/24"}) {
    EXPECT_FALSE(BlockRuleset(rules, {bad}, OtherDns::kRedirect, error).has_value()) << bad;
  }
}

TEST(TrafficBlockRuleset, OtherDnsServersAreHandedToTheTunnelsOnlyWhileTheLocalNetworkIsClosed) {
  struct Case {
    const char* name;
    bool allowLocalNetwork;
    OtherDns otherDns;
    bool redirected;
  };
  for (const Case& c : {Case{"closed", false, OtherDns::kRedirect, true},
                        Case{"closed, no NAT", false, OtherDns::kRefuse, false},
                        Case{"local network allowed", true, OtherDns::kRedirect, false}}) {
    BlockRules rules = GoodRules();
    rules.allowLocalNetwork = c.allowLocalNetwork;
    std::string error;
    const auto script = BlockRuleset(rules, {}, c.otherDns, error);
    ASSERT_TRUE(script.has_value()) << c.name << ": " << error;
    // Comparing two booleans checks presence and absence in one line: the rule must exist exactly
    // when `redirected` is true.
    EXPECT_EQ(script->find("dnat ip to 10.7.0.1") != std::string::npos, c.redirected) << c.name;
    EXPECT_EQ(script->find("masquerade") != std::string::npos, c.redirected) << c.name;
    // Expected in all three cases: redirecting queries does not replace the refusal.
    EXPECT_NE(script->find("th dport 53 goto refuse"), std::string::npos) << c.name;
  }
  // The endpoint and the controller keep their way even on port 53; a handed-over query that
  // would not go through the tunnel is stopped.
  BlockRules rules = GoodRules();
  // Now the endpoint's own UDP traffic looks like DNS by its port, so only rule order keeps it
  // from being redirected.
  rules.endpointPort = 53;
  std::string error;
  const auto script = BlockRuleset(rules, {}, OtherDns::kRedirect, error);
  ASSERT_TRUE(script.has_value()) << error;
  const std::size_t nat = script->find("type nat hook output");
  ASSERT_NE(nat, std::string::npos) << *script;
  // The search starts at the nat chain because the filter chain can hold the same accept text. If
  // the rule is missing, `kept` is npos, the largest value, and the comparison below fails as
  // well.
  const std::size_t kept = script->find("ip daddr 203.0.113.7 udp dport 53 accept", nat);
  EXPECT_LT(kept, script->find("dnat ip to", nat)) << *script;
  EXPECT_NE(script->find("oifname != \"trv0000abcd\" ct status dnat ip daddr 10.7.0.1"),
            std::string::npos)
      << *script;
}

}  // namespace
}  // namespace service::posix
