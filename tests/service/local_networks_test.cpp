// The local networks the traffic block lets through when it is allowed: the private on-link
// prefixes of the machine's links, read from rtnetlink's address messages.
#include "service/posix/local_networks.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstring>
#include <vector>

namespace service::posix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The kernel's header macros compute these in int, which the sign checks refuse.
constexpr std::size_t kMessageHeader = (sizeof(nlmsghdr) + 3u) & ~std::size_t{3};

// Pads after each piece to the next multiple of 4, as netlink expects. The lengths written into
// headers are worked out apart from this padding.
void Put(Bytes& bytes, const void* data, std::size_t size) {
  const auto* raw = static_cast<const std::uint8_t*>(data);
  bytes.insert(bytes.end(), raw, raw + size);
  bytes.resize((bytes.size() + 3u) & ~std::size_t{3});
}

// One RTM_NEWADDR message for `address`/`length` on the link `index`.
Bytes Address(const char* address, unsigned char length, int index = 2) {
  // A colon occurs in IPv6 text and not in dotted IPv4, so it is enough to choose the family.
  const int family = std::strchr(address, ':') != nullptr ? AF_INET6 : AF_INET;
  std::uint8_t raw[16] = {};
  ::inet_pton(family, address, raw);
  const std::size_t size = family == AF_INET ? 4 : 16;
  Bytes body;
  ifaddrmsg header{};
  header.ifa_family = static_cast<unsigned char>(family);
  header.ifa_prefixlen = length;
  header.ifa_index = static_cast<unsigned>(index);
  Put(body, &header, sizeof header);
  // Both attributes carry the same address, so the expected result is the same whichever of them
  // is read.
  for (const unsigned short type : {IFA_ADDRESS, IFA_LOCAL}) {
    const rtattr attribute{static_cast<unsigned short>(sizeof(rtattr) + size), type};
    Put(body, &attribute, sizeof attribute);
    Put(body, raw, size);
  }
  Bytes message;
  nlmsghdr top{};
  // The length covers the header and the body. For IPv4 that is 16 + 8 + 2 * (4 + 4) = 40 bytes,
  // for IPv6 16 + 8 + 2 * (4 + 16) = 64.
  top.nlmsg_len = static_cast<std::uint32_t>(kMessageHeader + body.size());
  top.nlmsg_type = RTM_NEWADDR;
  Put(message, &top, sizeof top);
  message.insert(message.end(), body.begin(), body.end());
  return message;
}

TEST(LocalNetworks, ThePrivatePrefixesOfTheLinksThatAreNotSkipped) {
  struct Case {
    const char* what;
    Bytes message;
    const char* expected;  // nullptr: left out
  };
  const std::vector<Case> cases = {
      {"a home network", Address("192.168.1.20", 24), "192.168.1.0/24"},
      {"a class A network", Address("10.4.5.6", 8), "10.0.0.0/8"},
      {"a /12 of 172.16", Address("172.20.1.1", 16), "172.20.0.0/16"},
      {"link-local IPv4", Address("169.254.7.9", 16), "169.254.0.0/16"},
      {"a unique local prefix", Address("fd12:3456::5", 64), "fd12:3456::/64"},
      {"IPv6 link-local", Address("fe80::1234", 64), "fe80::/64"},
      {"a global IPv6 prefix stays out", Address("2001:db8::5", 64), nullptr},
      {"a public IPv4 network", Address("198.51.100.7", 24), nullptr},
      {"wider than its private range", Address("172.16.0.1", 8), nullptr},
      {"172.32 is not 172.16/12", Address("172.32.0.1", 16), nullptr},
      {"a skipped link (the tunnel)", Address("10.77.0.2", 24, 9), nullptr},
      {"a prefix longer than the address", Address("10.0.0.1", 40), nullptr},
  };
  for (const Case& c : cases) {
    LocalNetworks networks;
    // Links 1 and 9 are skipped. Address puts a message on link 2 unless told otherwise, so just
    // the tunnel row, on link 9, is left out for its link.
    AddLocalNetworks(c.message, {1, 9}, networks);
    EXPECT_EQ(networks, c.expected ? LocalNetworks{c.expected} : LocalNetworks{}) << c.what;
  }
  // Several in one datagram; one that runs past it ends the reading there.
  Bytes several = Address("192.168.1.20", 24);
  const Bytes second = Address("fd12:3456::5", 64);
  several.insert(several.end(), second.begin(), second.end());
  LocalNetworks networks;
  AddLocalNetworks(several, {}, networks);
  EXPECT_EQ(networks, (LocalNetworks{"192.168.1.0/24", "fd12:3456::/64"}));
  Bytes cut = several;
  // The two messages take 40 + 64 = 104 bytes. Without the last 4, the second still claims 64 but
  // has 60, so the first network alone is expected.
  cut.resize(several.size() - 4);
  networks.clear();
  AddLocalNetworks(cut, {}, networks);
  EXPECT_EQ(networks, LocalNetworks{"192.168.1.0/24"});
}

}  // namespace
}  // namespace service::posix
