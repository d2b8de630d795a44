/*
 * Reduces a datagram of rtnetlink messages to the single most serious change for one interface.
 * ClassifyNetlinkDatagram walks the messages and keeps the maximum of what ClassifyMessage makes
 * of each; RouteTable serves the route messages. No state is kept between calls.
 */
#include "service/posix/network_change.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <algorithm>
#include <cstring>

#include "service/posix/netlink_bytes.h"

namespace service::posix {
namespace {

using netlink::Align;
using netlink::ReadAt;

// The route's table: RTA_TABLE when present (tables past 255 only have it), else rtm_table.
std::uint32_t RouteTable(std::span<const std::uint8_t> payload, const rtmsg& route) {
  // rtm_table is one byte wide, so it stands only until an RTA_TABLE attribute gives the full
  // 32-bit number.
  std::uint32_t table = route.rtm_table;
  for (std::size_t at = Align(sizeof(rtmsg)); at < payload.size();) {
    rtattr attribute{};
    if (!ReadAt(payload, at, attribute) || attribute.rta_len < sizeof(rtattr) ||
        attribute.rta_len > payload.size() - at) {
      break;
    }
    if (attribute.rta_type == RTA_TABLE) {
      // ReadAt leaves `table` untouched when the value is too short, so the earlier number holds.
      ReadAt(payload, at + Align(sizeof(rtattr)), table);
    }
    at += Align(attribute.rta_len);
  }
  return table;
}

NetworkChange ClassifyMessage(std::uint16_t type, std::span<const std::uint8_t> payload,
                              int interfaceIndex) {
  switch (type) {
    case RTM_NEWLINK:
    case RTM_DELLINK: {
      ifinfomsg link{};
      if (!ReadAt(payload, 0, link) || link.ifi_index != interfaceIndex) {
        return NetworkChange::kNone;
      }
      if (type == RTM_DELLINK) {
        return NetworkChange::kLinkGone;
      }
      // The kernel also sends RTM_NEWLINK when an existing link changes, so the flag decides: a
      // link that is still up is no change.
      return (link.ifi_flags & IFF_UP) != 0 ? NetworkChange::kNone : NetworkChange::kLinkDown;
    }
    case RTM_NEWROUTE:
    case RTM_DELROUTE: {
      rtmsg route{};
      // A destination length of 0 matches every address, which is what makes a route the default
      // one. The table is looked up last, after the cheaper tests.
      if (!ReadAt(payload, 0, route) ||
          (route.rtm_family != AF_INET && route.rtm_family != AF_INET6) || route.rtm_dst_len != 0 ||
          RouteTable(payload, route) != RT_TABLE_MAIN) {
        return NetworkChange::kNone;
      }
      return NetworkChange::kDefaultRoute;
    }
    default:
      return NetworkChange::kNone;
  }
}

}  // namespace

NetworkChange ClassifyNetlinkDatagram(std::span<const std::uint8_t> datagram, int interfaceIndex) {
  NetworkChange worst = NetworkChange::kNone;
  for (std::size_t at = 0; at < datagram.size();) {
    nlmsghdr header{};
    if (!ReadAt(datagram, at, header) || header.nlmsg_len < sizeof(nlmsghdr) ||
        header.nlmsg_len > datagram.size() - at) {
      // What earlier messages in the datagram showed still counts.
      break;
    }
    const std::size_t body = Align(sizeof(nlmsghdr));
    const auto payload =
        datagram.subspan(at + std::min<std::size_t>(body, header.nlmsg_len),
                         header.nlmsg_len - std::min<std::size_t>(body, header.nlmsg_len));
    // The order of the enumeration is the order of seriousness.
    worst = std::max(worst, ClassifyMessage(header.nlmsg_type, payload, interfaceIndex));
    // Messages are padded to 4 bytes: one of 45 bytes puts the next 48 on. The step may pass the
    // end, which ends the loop.
    at += Align(header.nlmsg_len);
  }
  return worst;
}

}  // namespace service::posix
