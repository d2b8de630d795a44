// What the health watch reads: rtnetlink's notices, wireguard-go's "get" reply and DNS replies.
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <cstring>
#include <vector>

#include "service/posix/dns_check.h"
#include "service/posix/network_change.h"
#include "service/posix/uapi_handshake_query.h"

namespace service::posix {
namespace {

// Copies the value's raw bytes, so T must be trivially copyable, then pads with zeros to the
// 4-byte boundary netlink uses: a size of 6 becomes (6 + 3) & ~3 = 8.
template <typename T>
void Append(std::vector<std::uint8_t>& bytes, const T& value) {
  const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
  bytes.insert(bytes.end(), raw, raw + sizeof value);
  bytes.resize((bytes.size() + 3u) & ~std::size_t{3});
}

// One rtnetlink message: its header, its fixed part and, for routes, an RTA_TABLE.
template <typename Body>
std::vector<std::uint8_t> Message(std::uint16_t type, const Body& body, std::uint32_t table = 0) {
  std::vector<std::uint8_t> bytes;
  // Holds the header's place; the total length is known after the rest has been appended, and the
  // real header is then copied over it.
  Append(bytes, nlmsghdr{});
  Append(bytes, body);
  // Table 0 means no attribute, which is how Link gets a message without one.
  if (table != 0) {
    // An attribute's length includes its own header: 4 + 4 = 8.
    Append(bytes, rtattr{static_cast<unsigned short>(sizeof(rtattr) + sizeof table), RTA_TABLE});
    Append(bytes, table);
  }
  nlmsghdr header{};
  header.nlmsg_len = static_cast<std::uint32_t>(bytes.size());
  header.nlmsg_type = type;
  std::memcpy(bytes.data(), &header, sizeof header);
  return bytes;
}

std::vector<std::uint8_t> Link(std::uint16_t type, int index, unsigned flags) {
  ifinfomsg link{};
  link.ifi_index = index;
  link.ifi_flags = flags;
  return Message(type, link);
}

std::vector<std::uint8_t> Route(std::uint16_t type, unsigned char family, unsigned char dstLength,
                                std::uint32_t table) {
  rtmsg route{};
  route.rtm_family = family;
  route.rtm_dst_len = dstLength;
  // rtm_table is a single byte. Main and local fit, but 51820 does not, so RT_TABLE_COMPAT goes
  // here and the reader has to take the number from RTA_TABLE.
  route.rtm_table = static_cast<unsigned char>(table < 256 ? table : RT_TABLE_COMPAT);
  return Message(type, route, table);
}

TEST(HealthMessages, NetlinkNoticesAboutTheInterfaceAndTheMainDefaultRoute) {
  constexpr int kTunnel = 7;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> datagram;
    NetworkChange expected;
  };
  // A destination length of 0 makes a route a default one, so the /24 row does not count. The
  // truncated row has 5 bytes, fewer than the 16 of a netlink header, although it claims 16.
  const std::vector<Case> cases = {
      {"tunnel deleted", Link(RTM_DELLINK, kTunnel, 0), NetworkChange::kLinkGone},
      {"tunnel down", Link(RTM_NEWLINK, kTunnel, 0), NetworkChange::kLinkDown},
      {"tunnel still up", Link(RTM_NEWLINK, kTunnel, IFF_UP), NetworkChange::kNone},
      {"another link deleted", Link(RTM_DELLINK, kTunnel + 1, 0), NetworkChange::kNone},
      {"IPv4 default in main", Route(RTM_NEWROUTE, AF_INET, 0, RT_TABLE_MAIN),
       NetworkChange::kDefaultRoute},
      {"IPv6 default gone from main", Route(RTM_DELROUTE, AF_INET6, 0, RT_TABLE_MAIN),
       NetworkChange::kDefaultRoute},
      {"wg-quick's own table", Route(RTM_NEWROUTE, AF_INET, 0, 51820), NetworkChange::kNone},
      {"local table", Route(RTM_NEWROUTE, AF_INET, 0, RT_TABLE_LOCAL), NetworkChange::kNone},
      {"a subnet in main", Route(RTM_NEWROUTE, AF_INET, 24, RT_TABLE_MAIN), NetworkChange::kNone},
      {"truncated", {0x10, 0, 0, 0, RTM_DELLINK}, NetworkChange::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyNetlinkDatagram(c.datagram, kTunnel), c.expected) << c.what;
  }

  // Several messages in one datagram: the most serious counts, wherever it is.
  auto several = Route(RTM_NEWROUTE, AF_INET, 0, RT_TABLE_MAIN);
  // The link's message comes second, so a reader that stopped at the first match would answer
  // kDefaultRoute.
  const auto gone = Link(RTM_DELLINK, kTunnel, 0);
  several.insert(several.end(), gone.begin(), gone.end());
  EXPECT_EQ(ClassifyNetlinkDatagram(several, kTunnel), NetworkChange::kLinkGone);
  // A message claiming more than the datagram holds ends the reading.
  auto overlong = Link(RTM_DELLINK, kTunnel, 0);
  // The low byte of nlmsg_len on a little-endian machine: the length goes from 32 (header 16, body
  // 16) to 255, while the datagram still holds 32 bytes.
  overlong[0] = 0xff;
  EXPECT_EQ(ClassifyNetlinkDatagram(overlong, kTunnel), NetworkChange::kNone);
}

TEST(HealthMessages, TheLatestHandshakeOfAControlSocketReply) {
  using std::chrono::seconds;
  // Adds seconds and nanoseconds, then casts to the clock's own tick so that the result compares
  // exactly with the parsed time.
  const auto at = [](long long s, long long ns) {
    return WallTime(
        std::chrono::duration_cast<WallTime::duration>(seconds(s) + std::chrono::nanoseconds(ns)));
  };
  // Lines that say nothing about a handshake come first, so the parser has to pass over keys it
  // doesn't need.
  const std::string peer = "private_key=0011\nlisten_port=51820\npublic_key=aabb\n";
  EXPECT_EQ(ParseLatestHandshake(peer + "last_handshake_time_sec=1700000000\n"
                                        "last_handshake_time_nsec=500\nerrno=0\n\n"),
            at(1700000000, 500));
  // No handshake yet reads as the epoch; of two peers the later one counts.
  EXPECT_EQ(ParseLatestHandshake(peer + "last_handshake_time_sec=0\nerrno=0\n\n"), at(0, 0));
  EXPECT_EQ(ParseLatestHandshake(peer + "last_handshake_time_sec=20\nlast_handshake_time_nsec=0\n"
                                        "public_key=ccdd\nlast_handshake_time_sec=30\n"
                                        "last_handshake_time_nsec=0\nerrno=0\n\n"),
            at(30, 0));
  // Every one of these must give no value at all, not the epoch, because the epoch already means
  // that no handshake has happened. They cover a reply without its closing blank line, a nonzero
  // errno, a sign, trailing text, nanoseconds of a full second, and a reply without errno.
  // 1699699999999 s is about 1.7e21 ns, above the 9.2e18 that 64 signed bits hold.
  for (const std::string& bad : {
           peer + "last_handshake_time_sec=5\nerrno=0\n",  // incomplete
           peer + "last_handshake_time_sec=5\nerrno=19\n\n",
           peer + "last_handshake_time_sec=-5\nerrno=0\n\n",
           peer + "last_handshake_time_sec=5x\nerrno=0\n\n",
           peer + "last_handshake_time_sec=5\nlast_handshake_time_nsec=1000000000\nerrno=0\n\n",
           // Seconds that no time point holds (the clock counts nanoseconds in 64 bits).
           peer + "last_handshake_time_sec=1699699999999\nerrno=0\n\n",
           peer + "last_handshake_time_sec=9223372036854775807\nlast_handshake_time_nsec=3\n"
                  "errno=0\n\n",
           std::string("\n\n"),
       }) {
    EXPECT_EQ(ParseLatestHandshake(bad), std::nullopt) << bad;
  }
}

TEST(HealthMessages, AnyReplyWithTheQuerysIdCounts) {
  const auto query = DnsQuery(0xbeef);
  // 12 bytes is the fixed DNS header; the id opens it with the high byte first.
  ASSERT_GE(query.size(), 12u);
  EXPECT_EQ(query[0], 0xbe);
  EXPECT_EQ(query[1], 0xef);
  EXPECT_FALSE(IsDnsReplyTo(query, 0xbeef)) << "a query is no reply";

  auto reply = query;
  // The top bit of the third byte marks a response. Nothing else differs from the query, so this
  // bit alone turns it into a reply.
  reply[2] |= 0x80;
  EXPECT_TRUE(IsDnsReplyTo(reply, 0xbeef));
  // The low four bits of this byte are the response code, 3 here and 5 below. An error code still
  // proves that something answered, so it must not be taken for silence.
  reply[3] = 0x83;  // NXDOMAIN: the peer answered all the same
  EXPECT_TRUE(IsDnsReplyTo(reply, 0xbeef));
  reply[3] = 0x85;  // REFUSED
  EXPECT_TRUE(IsDnsReplyTo(reply, 0xbeef));
  // The id differs in its last bit, so both bytes have to be compared.
  EXPECT_FALSE(IsDnsReplyTo(reply, 0xbeee));
  // One byte short of the header: the id and the response bit are there, yet the reply is refused.
  EXPECT_FALSE(IsDnsReplyTo(std::span(reply).first(11), 0xbeef));
}

}  // namespace
}  // namespace service::posix
