// The traffic block as nftables loads it, in a network namespace the test makes: the table's
// rules, its replacement and its removal, and the machine's own ruleset left as it was.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <sstream>

#include "agent/posix/epoll_loop.h"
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
  agent::posix::EpollLoop loop;
  std::ostringstream journal;
  ServiceLog log{journal};
  NftTrafficBlock block{loop, log};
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
           "meta l4proto { tcp, udp } th dport 53 goto refuse",
           "oifname \"trv0000abcd\" accept",
           "udp sport 68 udp dport 67 accept",
           "icmpv6 type { mld-listener-report, mld-listener-done, nd-router-solicit, "
           "nd-neighbor-solicit, nd-neighbor-advert, mld2-listener-report } accept",
           "meta nfproto ipv6 udp sport 546 udp dport 547 accept",
           "goto refuse",
           "meta l4proto tcp reject with tcp reset",
           "reject with icmpx admin-prohibited",
       }) {
    EXPECT_THAT(table, HasSubstr(rule));
  }
  // DNS to others is refused before the tunnel's interface is let through.
  EXPECT_LT(table.find("th dport 53 goto refuse"), table.find("oifname \"trv0000abcd\" accept"));
  EXPECT_THAT(table, Not(HasSubstr("fe80::/10"))) << "no link-local address is open as such";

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

// How a connection or a DNS query from inside the namespace ends: "refused" when the way is
// closed at once, "timed out" when nothing at all comes back within `wait`.
std::string Attempt(int type, const std::string& address, int port, int wait) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (address.find(':') == std::string::npos) {
    auto& in = reinterpret_cast<sockaddr_in&>(storage);
    in.sin_family = AF_INET;
    in.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &in.sin_addr);
    length = sizeof in;
  } else {
    auto& in6 = reinterpret_cast<sockaddr_in6&>(storage);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET6, address.c_str(), &in6.sin6_addr);
    length = sizeof in6;
  }
  const UniqueFd fd(::socket(storage.ss_family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) {
    return std::string("no socket: ") + std::strerror(errno);
  }
  const auto refusedOr = [](int error) {
    return error == ECONNREFUSED || error == EPERM || error == EACCES || error == EHOSTUNREACH
               ? std::string("refused")
               : std::string("failed: ") + std::strerror(error);
  };
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&storage), length) != 0 &&
      errno != EINPROGRESS) {
    return refusedOr(errno);
  }
  if (type == SOCK_DGRAM) {
    const char query[] = "\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x01";
    if (::send(fd.get(), query, sizeof query - 1, 0) < 0) {
      return refusedOr(errno);
    }
  }
  pollfd ready{fd.get(), static_cast<short>(type == SOCK_STREAM ? POLLOUT : POLLIN), 0};
  if (::poll(&ready, 1, wait) == 0) {
    return "timed out";
  }
  int error = 0;
  socklen_t size = sizeof error;
  ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size);
  return error != 0 ? refusedOr(error) : "answered";
}

TEST_F(NftTrafficBlockTest, WhatTheBlockStopsIsRefusedAtOnce) {
  // A link whose other end answers nothing: without the block, a connection would time out.
  // Loopback carries the refusal back to the program, as on any machine. There is no tunnel
  // interface: a DNS query handed to the tunnel's server would leave by the link, and is
  // stopped instead.
  const std::string in = "ip -n " + name + " ";
  ASSERT_EQ(
      RunCommand(in + "link set lo up && " + in + "link add trvb0 type veth peer name trvb1 && " +
                 in + "addr add 192.0.2.2/24 dev trvb0 && " + in +
                 "addr add 2001:db8:1::2/64 dev trvb0 nodad && " + in + "link set trvb0 up && " +
                 in + "link set trvb1 up && " + in + "route add default via 192.0.2.1 && " + in +
                 "-6 route add default via 2001:db8:1::1 && echo ready"),
      "ready\n");
  BlockRules rules{"trv0000abcd", "10.7.0.1", "203.0.113.7", 51820, "", 0};
  ASSERT_TRUE(InNamespace([&] { return block.Raise(rules, error); })) << error;
  struct Case {
    const char* what;
    int type;
    const char* address;
    int port;
  };
  for (const Case& c : {Case{"TCP", SOCK_STREAM, "198.51.100.1", 443},
                        Case{"TCP over IPv6", SOCK_STREAM, "2001:db8:2::1", 443},
                        Case{"DNS to another server", SOCK_DGRAM, "198.51.100.1", 53},
                        Case{"UDP over IPv6", SOCK_DGRAM, "2001:db8:2::1", 4500}}) {
    std::string outcome;
    // Generous: a refusal comes back within the exchange; only its absence takes this long.
    InNamespace([&] {
      outcome = Attempt(c.type, c.address, c.port, 10000);
      return true;
    });
    EXPECT_EQ(outcome, "refused") << c.what;
  }
}

TEST_F(NftTrafficBlockTest, TheLocalNetworkThatIsLetThroughFollowsTheLinksAddresses) {
  const std::string in = "ip -n " + name + " ";
  ASSERT_EQ(RunCommand(in + "link add trvb0 type veth peer name trvb1 && " + in +
                       "addr add 10.99.0.2/24 dev trvb0 && " + in +
                       "addr add 2001:db8:1::2/64 dev trvb0 nodad && " + in +
                       "link set trvb0 up && echo ready"),
            "ready\n");
  BlockRules rules{"trv0000abcd", "10.7.0.1", "203.0.113.7", 51820, "", 0, true};
  ASSERT_TRUE(InNamespace([&] { return block.Raise(rules, error); })) << error;
  const std::string table = ListTable();
  EXPECT_THAT(table, HasSubstr("ip daddr 10.99.0.0/24 accept")) << table;
  EXPECT_THAT(table, Not(HasSubstr("2001:db8:1::"))) << "a global IPv6 prefix stays closed";

  // The loop runs in the namespace: the block reads its addresses and loads its rules there.
  ASSERT_EQ(RunCommand(in + "addr add 172.20.5.1/16 dev trvb0 && echo added"), "added\n");
  const bool followed = InNamespace([&] {
    for (int turn = 0; turn < 200; ++turn) {
      loop.RunOnce(std::chrono::milliseconds(100));
      if (ListTable().find("172.20.0.0/16") != std::string::npos) {
        return true;
      }
    }
    return false;
  });
  EXPECT_TRUE(followed) << ListTable();
  EXPECT_THAT(ListTable(), HasSubstr("10.99.0.0/24"));
  EXPECT_THAT(journal.str(), HasSubstr("the local network changed"));
  ASSERT_TRUE(InNamespace([&] { return block.Lower(error); })) << error;
}

TEST_F(NftTrafficBlockTest, NftsRefusalIsReported) {
  NftTrafficBlock missing(loop, log, "/nonexistent/nft");
  EXPECT_FALSE(InNamespace([&] { return missing.Lower(error); }));
  EXPECT_THAT(error, HasSubstr("cannot run /nonexistent/nft"));
}

}  // namespace
}  // namespace service::posix
