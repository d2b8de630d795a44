#include "service/posix/wireguard_netlink.h"

#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/wireguard.h>
#include <net/if.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "service/posix/netlink_bytes.h"

namespace service::posix {
namespace {

using Bytes = std::span<const std::uint8_t>;

static_assert(std::string_view(kWireGuardFamilyName) == WG_GENL_NAME);

using netlink::Align;
using netlink::ReadAt;

// The kernel's header macros compute these in int, which the sign checks refuse.
constexpr std::size_t kMessageHeader = Align(sizeof(nlmsghdr));
constexpr std::size_t kGenericHeader = Align(sizeof(genlmsghdr));
constexpr std::size_t kAttributeHeader = Align(sizeof(nlattr));
constexpr std::uint16_t kAttributeType =
    static_cast<std::uint16_t>(~static_cast<unsigned>(NLA_F_NESTED | NLA_F_NET_BYTEORDER));

// Calls `each(type, payload)` for every attribute in `bytes` (the nesting and byte-order flags
// taken off the type). False when an attribute runs past the bytes or `each` says so.
template <typename Each>
bool ForEachAttribute(Bytes bytes, Each each) {
  for (std::size_t at = 0; at < bytes.size();) {
    nlattr attribute{};
    if (!ReadAt(bytes, at, attribute) || attribute.nla_len < sizeof(nlattr) ||
        attribute.nla_len > bytes.size() - at) {
      return false;
    }
    const std::uint16_t type = attribute.nla_type & kAttributeType;
    if (!each(type, bytes.subspan(at + kAttributeHeader, attribute.nla_len - kAttributeHeader))) {
      return false;
    }
    at += Align(attribute.nla_len);
  }
  return true;
}

// Calls `each(type, payload)` for every whole netlink message in a datagram; false when one
// runs past it.
template <typename Each>
bool ForEachMessage(Bytes datagram, Each each) {
  for (std::size_t at = 0; at < datagram.size();) {
    nlmsghdr header{};
    if (!ReadAt(datagram, at, header) || header.nlmsg_len < sizeof(nlmsghdr) ||
        header.nlmsg_len > datagram.size() - at) {
      return false;
    }
    if (!each(header, datagram.subspan(at + kMessageHeader, header.nlmsg_len - kMessageHeader))) {
      return false;
    }
    at += Align(header.nlmsg_len);
  }
  return true;
}

void AppendAttribute(std::vector<std::uint8_t>& message, std::uint16_t type, const void* data,
                     std::size_t size) {
  nlattr attribute{};
  attribute.nla_len = static_cast<std::uint16_t>(kAttributeHeader + size);
  attribute.nla_type = type;
  const std::size_t at = message.size();
  message.resize(at + Align(kAttributeHeader + size), 0);
  std::memcpy(message.data() + at, &attribute, sizeof attribute);
  std::memcpy(message.data() + at + kAttributeHeader, data, size);
}

// A generic netlink request: its headers and then `name` as a zero-ended text attribute.
std::vector<std::uint8_t> Request(std::uint16_t family, std::uint16_t flags, std::uint32_t sequence,
                                  std::uint8_t command, std::uint8_t version,
                                  std::uint16_t nameAttribute, const std::string& name) {
  std::vector<std::uint8_t> message(kMessageHeader + kGenericHeader, 0);
  AppendAttribute(message, nameAttribute, name.c_str(), name.size() + 1);
  nlmsghdr header{};
  header.nlmsg_len = static_cast<std::uint32_t>(message.size());
  header.nlmsg_type = family;
  header.nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | flags);
  header.nlmsg_seq = sequence;
  genlmsghdr generic{};
  generic.cmd = command;
  generic.version = version;
  std::memcpy(message.data(), &header, sizeof header);
  std::memcpy(message.data() + kMessageHeader, &generic, sizeof generic);
  return message;
}

// The attributes after a generic netlink message's own header.
Bytes GenericAttributes(Bytes payload) {
  return payload.size() < kGenericHeader ? Bytes() : payload.subspan(kGenericHeader);
}

}  // namespace

std::vector<std::uint8_t> GenericFamilyRequest(const std::string& name, std::uint32_t sequence) {
  return Request(GENL_ID_CTRL, 0, sequence, CTRL_CMD_GETFAMILY, 1, CTRL_ATTR_FAMILY_NAME, name);
}

std::optional<std::uint16_t> ParseGenericFamily(Bytes datagram, std::uint32_t sequence) {
  std::optional<std::uint16_t> family;
  const bool whole = ForEachMessage(datagram, [&](const nlmsghdr& header, Bytes payload) {
    if (header.nlmsg_seq != sequence || header.nlmsg_type != GENL_ID_CTRL ||
        payload.size() < kGenericHeader) {
      return false;  // an error answer, or not the answer to this request
    }
    return ForEachAttribute(GenericAttributes(payload), [&](std::uint16_t type, Bytes value) {
      if (type == CTRL_ATTR_FAMILY_ID) {
        std::uint16_t id = 0;
        if (value.size() != sizeof id || !ReadAt(value, 0, id) || id == 0) {
          return false;
        }
        family = id;
      }
      return true;
    });
  });
  return whole ? family : std::nullopt;
}

std::vector<std::uint8_t> WireGuardDeviceRequest(std::uint16_t family, std::uint32_t sequence,
                                                 const std::string& interfaceName) {
  return Request(family, NLM_F_DUMP, sequence, WG_CMD_GET_DEVICE, WG_GENL_VERSION,
                 WGDEVICE_A_IFNAME, interfaceName.substr(0, IFNAMSIZ - 1));
}

DeviceDumpReader::Progress DeviceDumpReader::Read(Bytes datagram) {
  if (progress_ != Progress::kMore) {
    return progress_;
  }
  const bool whole = ForEachMessage(datagram, [&](const nlmsghdr& header, Bytes payload) {
    if (header.nlmsg_seq != sequence_ || progress_ != Progress::kMore) {
      return false;  // not this dump's, or past its end
    }
    if (header.nlmsg_type == NLMSG_DONE) {
      // A dump's end carries the error that ended it, 0 when it was whole.
      std::int32_t error = 0;
      if (!ReadAt(payload, 0, error) || error != 0) {
        return false;
      }
      progress_ = Progress::kDone;
      return true;
    }
    return header.nlmsg_type == family_ && payload.size() >= kGenericHeader &&
           ReadDevice(GenericAttributes(payload));
  });
  if (!whole) {
    progress_ = Progress::kFailed;
  }
  return progress_;
}

bool DeviceDumpReader::ReadDevice(Bytes attributes) {
  return ForEachAttribute(attributes, [this](std::uint16_t type, Bytes value) {
    return type != WGDEVICE_A_PEERS || ReadPeers(value);
  });
}

bool DeviceDumpReader::ReadPeers(Bytes peers) {
  // Each peer is a nested attribute of its own, numbered by its place in the list.
  return ForEachAttribute(peers, [this](std::uint16_t, Bytes peer) {
    return ForEachAttribute(peer, [this](std::uint16_t type, Bytes value) {
      if (type != WGPEER_A_LAST_HANDSHAKE_TIME) {
        return true;
      }
      // struct __kernel_timespec: two signed 64-bit numbers.
      std::int64_t seconds = 0;
      std::int64_t nanoseconds = 0;
      if (value.size() != 2 * sizeof(std::int64_t) || !ReadAt(value, 0, seconds) ||
          !ReadAt(value, sizeof seconds, nanoseconds)) {
        return false;
      }
      const auto at = HandshakeTime(seconds, nanoseconds);
      if (!at) {
        return false;
      }
      latest_ = std::max(latest_, *at);
      return true;
    });
  });
}

}  // namespace service::posix
