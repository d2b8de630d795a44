// The traffic block as nftables loads it, in a network namespace the test makes: the table's
// rules, its replacement and its removal, and the machine's own ruleset left as it was.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <random>

#include "agent/posix/unique_fd.h"
#include "service/posix/nft_traffic_block.h"
#include "support/temp_dir.h"

namespace service::posix {
namespace {

using agent::posix::UniqueFd;
using test_support::RunCommand;
using ::testing::HasSubstr;
using ::testing::Not;

class NftTrafficBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::geteuid(), 0u) << "needs root for a network namespace and nftables";
    machineRuleset = RunCommand("nft list ruleset");
    name = "tarvoneth-block-" + std::to_string(::getpid()) + "-" +
           std::to_string(std::random_device()() % 100000);
    ASSERT_EQ(RunCommand("ip netns add " + name + " && echo made"), "made\n");
    made = true;
    namespaceFd = UniqueFd(::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(namespaceFd.valid());
  }
  void TearDown() override {
    if (made) {
      RunCommand("ip netns delete " + name);
    }
    EXPECT_EQ(RunCommand("nft list ruleset"), machineRuleset)
        << "the machine's own ruleset is untouched";
  }

  // Runs `action` with this thread in the test's namespace (nft inherits it).
  template <typename Action>
  bool InNamespace(Action action) {
    const UniqueFd own(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
    if (!own || ::setns(namespaceFd.get(), CLONE_NEWNET) != 0) {
      ADD_FAILURE() << "cannot enter the test's namespace";
      return false;
    }
    const bool result = action();
    if (::setns(own.get(), CLONE_NEWNET) != 0) {
      std::abort();  // the rest of the test run must not go on in the wrong namespace
    }
    return result;
  }
  std::string ListTable() {
    return RunCommand("ip netns exec " + name +
                      " nft list table inet tarvoneth 2>/dev/null || echo 'no such table'");
  }

  std::string machineRuleset;
  std::string name;
  bool made = false;
  UniqueFd namespaceFd;
  NftTrafficBlock block;
  std::string error;
};

TEST_F(NftTrafficBlockTest, TheBlockIsRaisedReplacedAndLoweredInItsNamespace) {
  BlockRules rules{"trv0000abcd", "10.7.0.1", "203.0.113.7", 51820, "2001:db8::443", 8443};
  ASSERT_TRUE(InNamespace([&] { return block.Raise(rules, error); })) << error;
  const std::string table = ListTable();
  for (const char* rule : {
           "type filter hook output priority filter; policy drop;",
           "oifname \"lo\" accept",
           "ip daddr 203.0.113.7 udp dport 51820 accept",
           "ip6 daddr 2001:db8::443 tcp dport 8443 accept",
           "oifname \"trv0000abcd\" ip daddr 10.7.0.1 meta l4proto { tcp, udp } th dport 53 accept",
           "meta l4proto { tcp, udp } th dport 53 drop",
           "oifname \"trv0000abcd\" accept",
           "udp sport 68 udp dport 67 accept",
           "ip6 daddr { fe80::/10, ff02::/16 } accept",
       }) {
    EXPECT_THAT(table, HasSubstr(rule));
  }
  // DNS to others is dropped before the tunnel's interface is let through.
  EXPECT_LT(table.find("th dport 53 drop"), table.find("oifname \"trv0000abcd\" accept"));

  rules.endpointAddress = "198.51.100.9";
  rules.controllerAddress.clear();
  ASSERT_TRUE(InNamespace([&] { return block.Raise(rules, error); })) << error;
  const std::string replaced = ListTable();
  EXPECT_THAT(replaced, HasSubstr("ip daddr 198.51.100.9 udp dport 51820 accept"));
  EXPECT_THAT(replaced, Not(HasSubstr("203.0.113.7")));
  EXPECT_THAT(replaced, Not(HasSubstr("tcp dport")));

  ASSERT_TRUE(InNamespace([&] { return block.Lower(error); })) << error;
  EXPECT_EQ(ListTable(), "no such table\n");
  EXPECT_TRUE(InNamespace([&] { return block.Lower(error); })) << "lowering twice is no error";
}

TEST_F(NftTrafficBlockTest, NftsRefusalIsReported) {
  NftTrafficBlock missing("/nonexistent/nft");
  EXPECT_FALSE(InNamespace([&] { return missing.Lower(error); }));
  EXPECT_THAT(error, HasSubstr("cannot run /nonexistent/nft"));
}

}  // namespace
}  // namespace service::posix
