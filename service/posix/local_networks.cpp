/*
 * Turns the kernel's list of interface addresses into a set of private network prefixes.
 * ReadLocalNetworks sends one dump request and feeds each datagram it receives to
 * AddLocalNetworks, which walks the messages and hands new addresses to AddAddress; that picks the
 * link's own address, and PrivatePrefix masks, checks and prints it. The set merges duplicates, so
 * two addresses in one network give one entry. Lengths inside a datagram are checked before they
 * are used to step or slice.
 */
#include "service/posix/local_networks.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "agent/posix/unique_fd.h"
#include "service/posix/netlink_bytes.h"

namespace service::posix {
namespace {

using netlink::Align;
using netlink::ReadAt;

struct Range {
  int family;
  const char* address;
  unsigned length;
};

// The texts are parsed by inet_pton at each comparison, and each must have no bits set past its
// length, since PrivatePrefix compares it with a masked address.
constexpr Range kPrivateRanges[] = {
    {AF_INET, "10.0.0.0", 8},     {AF_INET, "172.16.0.0", 12}, {AF_INET, "192.168.0.0", 16},
    {AF_INET, "169.254.0.0", 16}, {AF_INET6, "fc00::", 7},     {AF_INET6, "fe80::", 10},
};

// Clears the bits of `bytes` past the first `length`.
void Mask(std::uint8_t* bytes, std::size_t size, unsigned length) {
  for (std::size_t i = 0; i < size; ++i) {
    // For length 20, byte 2 keeps min(8, 20 - 16) = 4 bits, mask 0xf0, and byte 3 keeps none. The
    // comparison comes first because the unsigned subtraction would wrap for bytes past the
    // prefix.
    const unsigned kept = length > 8 * i ? std::min(8u, length - 8 * static_cast<unsigned>(i)) : 0;
    bytes[i] &= static_cast<std::uint8_t>(kept == 0 ? 0 : 0xff << (8 - kept));
  }
}

// "192.168.1.0/24" for the address `bytes` of `family` with the prefix length `length`, when
// that prefix lies inside a private range; empty otherwise.
std::string PrivatePrefix(int family, const std::uint8_t* bytes, unsigned length) {
  const std::size_t size = family == AF_INET ? 4 : 16;
  // At most 32 for IPv4 and 128 for IPv6.
  if (length > 8 * size) {
    return {};
  }
  std::array<std::uint8_t, 16> prefix{};
  std::memcpy(prefix.data(), bytes, size);
  Mask(prefix.data(), size, length);
  for (const Range& range : kPrivateRanges) {
    std::array<std::uint8_t, 16> start{};
    if (range.family != family || length < range.length ||
        ::inet_pton(family, range.address, start.data()) != 1) {
      continue;
    }
    std::array<std::uint8_t, 16> inside = prefix;
    Mask(inside.data(), size, range.length);
    if (std::memcmp(inside.data(), start.data(), size) == 0) {
      char text[INET6_ADDRSTRLEN] = {};
      ::inet_ntop(family, prefix.data(), text, sizeof text);
      return std::string(text) + "/" + std::to_string(length);
    }
  }
  return {};
}

void AddAddress(std::span<const std::uint8_t> payload, const std::set<int>& skipped,
                LocalNetworks& networks) {
  ifaddrmsg header{};
  if (!ReadAt(payload, 0, header) || skipped.contains(static_cast<int>(header.ifa_index)) ||
      (header.ifa_family != AF_INET && header.ifa_family != AF_INET6)) {
    return;
  }
  const std::size_t size = header.ifa_family == AF_INET ? 4 : 16;
  // IFA_LOCAL is the link's own address where the two differ (point-to-point links).
  std::span<const std::uint8_t> address;
  for (std::size_t at = Align(sizeof header); at < payload.size();) {
    rtattr attribute{};
    // A length below the attribute's own header is refused, as a zero would keep the loop in
    // place; one past the end would make the slice overrun. Either drops the whole address.
    if (!ReadAt(payload, at, attribute) || attribute.rta_len < sizeof(rtattr) ||
        attribute.rta_len > payload.size() - at) {
      return;
    }
    const auto value = payload.subspan(at + sizeof(rtattr), attribute.rta_len - sizeof(rtattr));
    // IFA_LOCAL replaces an IFA_ADDRESS seen earlier, and a later IFA_ADDRESS does not replace it,
    // so their order does not matter. The size check guarantees the 4 or 16 bytes that
    // PrivatePrefix copies.
    if ((attribute.rta_type == IFA_LOCAL ||
         (attribute.rta_type == IFA_ADDRESS && address.empty())) &&
        value.size() == size) {
      address = value;
    }
    // Padding is not counted in rta_len: an attribute of 9 bytes is followed by the next one 12
    // bytes on.
    at += Align(attribute.rta_len);
  }
  if (address.empty()) {
    return;
  }
  if (std::string prefix = PrivatePrefix(header.ifa_family, address.data(), header.ifa_prefixlen);
      !prefix.empty()) {
    networks.insert(std::move(prefix));
  }
}

}  // namespace

void AddLocalNetworks(std::span<const std::uint8_t> datagram, const std::set<int>& skipped,
                      LocalNetworks& networks) {
  for (std::size_t at = 0; at < datagram.size();) {
    nlmsghdr header{};
    // Stops at the first bad length but keeps the networks added from earlier messages.
    if (!ReadAt(datagram, at, header) || header.nlmsg_len < sizeof(nlmsghdr) ||
        header.nlmsg_len > datagram.size() - at) {
      return;
    }
    if (header.nlmsg_type == RTM_NEWADDR) {
      AddAddress(datagram.subspan(at + Align(sizeof(nlmsghdr)),
                                  header.nlmsg_len - Align(sizeof(nlmsghdr))),
                 skipped, networks);
    }
    at += Align(header.nlmsg_len);
  }
}

LocalNetworks ReadLocalNetworks(const std::string& tunnelInterface) {
  LocalNetworks networks;
  const agent::posix::UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!socket) {
    return networks;
  }
  struct {
    nlmsghdr header;
    ifaddrmsg body;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = RTM_GETADDR;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.body.ifa_family = AF_UNSPEC;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(socket.get(), &request, sizeof request, 0,
               reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0) {
    return networks;
  }
  // if_nametoindex gives 0 for an unknown name. Real indexes start at 1, so a 0 in the set skips
  // no link.
  std::set<int> skipped{static_cast<int>(::if_nametoindex("lo"))};
  if (const unsigned tunnel = ::if_nametoindex(tunnelInterface.c_str()); tunnel != 0) {
    skipped.insert(static_cast<int>(tunnel));
  }
  std::array<std::uint8_t, 32768> buffer{};
  for (;;) {
    // The kernel has the dump's first part ready as the request returns, and makes each next
    // one as the last is read: this never waits on anything outside.
    const ssize_t n = ::recv(socket.get(), buffer.data(), buffer.size(), 0);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // A failed read returns what was gathered so far, which may be part of the networks.
    if (n <= 0) {
      return networks;
    }
    const std::span<const std::uint8_t> datagram(buffer.data(), static_cast<std::size_t>(n));
    AddLocalNetworks(datagram, skipped, networks);
    nlmsghdr last{};
    // Looks through the same datagram again for the message that ends the dump. The socket is
    // blocking, so another recv after that message would wait for data that does not come.
    for (std::size_t at = 0; ReadAt(datagram, at, last) && last.nlmsg_len >= sizeof last;
         at += Align(last.nlmsg_len)) {
      if (last.nlmsg_type == NLMSG_DONE || last.nlmsg_type == NLMSG_ERROR) {
        return networks;
      }
    }
  }
}

}  // namespace service::posix
