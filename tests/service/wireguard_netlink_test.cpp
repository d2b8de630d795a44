// The kernel's WireGuard netlink answers as the health watch reads them: answers laid out as the
// kernel writes them (this machine's kernel has no WireGuard to record from), malformed ones,
// and the family request against the running kernel's own netlink controller.
#include "service/posix/wireguard_netlink.h"

#include <gtest/gtest.h>
#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/wireguard.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "agent/posix/unique_fd.h"

namespace service::posix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The kernel's header macros compute these in int, which the sign checks refuse.
constexpr std::size_t kMessageHeader = (sizeof(nlmsghdr) + 3u) & ~std::size_t{3};
// Rounding up to four bytes is netlink's alignment rule. genlmsghdr is already 4 bytes, so the
// payload of a generic message starts at 16 + 4 = 20.
constexpr std::size_t kGenericHeader = (sizeof(genlmsghdr) + 3u) & ~std::size_t{3};
constexpr std::size_t kAttributeHeader = (sizeof(nlattr) + 3u) & ~std::size_t{3};
using Progress = DeviceDumpReader::Progress;

// The kernel hands out generic family numbers at run time, so the reader is told the number; the
// tests may pick one of their own.
constexpr std::uint16_t kFamily = 0x1d;
constexpr std::uint32_t kSequence = 2;

// Pads with zeros to a multiple of four, counted from the start of `bytes`, so the buffer must
// itself begin on an aligned spot of the final message.
void Put(Bytes& bytes, const void* data, std::size_t size) {
  const auto* raw = static_cast<const std::uint8_t*>(data);
  bytes.insert(bytes.end(), raw, raw + size);
  bytes.resize((bytes.size() + 3u) & ~std::size_t{3});
}

// The length written in the header leaves out the padding. A 5-byte interface name gives a length
// of 4 + 5 = 9 but takes 12 bytes, and a reader has to round 9 up to find the next attribute.
Bytes Attribute(std::uint16_t type, const Bytes& value) {
  Bytes bytes;
  const nlattr header{static_cast<std::uint16_t>(kAttributeHeader + value.size()), type};
  Put(bytes, &header, sizeof header);
  Put(bytes, value.data(), value.size());
  return bytes;
}

// The parts arrive already padded, so plain concatenation keeps each of them aligned. The flag is
// part of the type as sent, which therefore differs from the bare attribute number.
Bytes Nested(std::uint16_t type, const std::vector<Bytes>& inner) {
  Bytes value;
  for (const Bytes& part : inner) {
    value.insert(value.end(), part.begin(), part.end());
  }
  return Attribute(static_cast<std::uint16_t>(type | NLA_F_NESTED), value);
}

// Copies the object's bytes in host order, which is what netlink uses. T must be trivially
// copyable, and its type fixes the attribute's size: a uint16_t gives 2 bytes, a uint32_t 4.
template <typename T>
Bytes Value(const T& value) {
  Bytes bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// The time is two signed 64-bit numbers, seconds first, 16 bytes together. Signed arguments let a
// case send a negative time.
Bytes Handshake(std::int64_t seconds, std::int64_t nanoseconds) {
  Bytes bytes = Value(seconds);
  const Bytes rest = Value(nanoseconds);
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  return Attribute(WGPEER_A_LAST_HANDSHAKE_TIME, bytes);
}

// Takes the handshake as a finished attribute so that a case can pass a malformed one. Keys stand
// before it and a counter after it, so a reader has to step over attributes it has no use for.
// With a 20-byte handshake the peer takes 4 + 36 + 36 + 20 + 12 = 108 bytes.
Bytes Peer(std::uint16_t index, const Bytes& handshake) {
  return Nested(index, {Attribute(WGPEER_A_PUBLIC_KEY, Bytes(32, 0xaa)),
                        Attribute(WGPEER_A_PRESHARED_KEY, Bytes(32, 0)), handshake,
                        Attribute(WGPEER_A_RX_BYTES, Value(std::uint64_t{1234}))});
}

// One netlink message: its header, a generic header when `command` is set, and `body`.
Bytes Message(std::uint16_t type, std::uint32_t sequence, const Bytes& body, bool generic = true) {
  // Space for the headers is set aside first, because the length is known only once the body is
  // in. The generic header stays zero, so its command is 0.
  Bytes bytes(kMessageHeader + (generic ? kGenericHeader : 0), 0);
  bytes.insert(bytes.end(), body.begin(), body.end());
  nlmsghdr header{};
  header.nlmsg_len = static_cast<std::uint32_t>(bytes.size());
  header.nlmsg_type = type;
  // Set on all messages built here, errors included; what ends a dump is the NLMSG_DONE type, not
  // the absence of this flag.
  header.nlmsg_flags = NLM_F_MULTI;
  header.nlmsg_seq = sequence;
  std::memcpy(bytes.data(), &header, sizeof header);
  return bytes;
}

// A device message of the dump: the device's own attributes, its private key among them, and
// `peers`.
Bytes Device(const std::vector<Bytes>& peers, std::uint32_t sequence = kSequence) {
  Bytes body;
  // The peer list comes last, after attributes of several sizes, one of which (the 2-byte port)
  // needs padding. With no peers the list is a bare 4-byte header.
  for (const Bytes& part : {Attribute(WGDEVICE_A_IFINDEX, Value(std::uint32_t{7})),
                            Attribute(WGDEVICE_A_IFNAME, Bytes{'t', 'r', 'v', '0', 0}),
                            Attribute(WGDEVICE_A_PRIVATE_KEY, Bytes(32, 0x55)),
                            Attribute(WGDEVICE_A_LISTEN_PORT, Value(std::uint16_t{51820})),
                            Nested(WGDEVICE_A_PEERS, peers)}) {
    body.insert(body.end(), part.begin(), part.end());
  }
  return Message(kFamily, sequence, body);
}

// The end of a dump carries a result, 0 or a negative errno, straight after the netlink header: 16
// + 4 = 20 bytes. It can therefore still report a failure after good device messages.
Bytes Done(std::int32_t error = 0) {
  return Message(NLMSG_DONE, kSequence, Value(error), false);
}

// The nlmsgerr also holds the header of the request it answers, left zero here. The sequence can
// be set because the family test asks under 1, not kSequence.
Bytes Error(std::int32_t error, std::uint32_t sequence = kSequence) {
  nlmsgerr body{};
  body.error = error;
  return Message(NLMSG_ERROR, sequence, Value(body), false);
}

// The second message lands aligned because the messages built here have lengths that are multiples
// of four.
Bytes Joined(const Bytes& first, const Bytes& second) {
  Bytes bytes = first;
  bytes.insert(bytes.end(), second.begin(), second.end());
  return bytes;
}

// Dereferences the conversion's result unchecked, so pass only times that HandshakeTime accepts.
WallTime At(std::int64_t seconds, std::int64_t nanoseconds) {
  return *HandshakeTime(seconds, nanoseconds);
}

TEST(WireGuardNetlink, TheLatestHandshakeOfADeviceDump) {
  struct Case {
    const char* what;
    std::vector<Bytes> datagrams;
    Progress expected;
    // Compared only when the dump ends in kDone; the other cases leave it at the epoch.
    WallTime latest{};
  };
  const Bytes fresh = Handshake(1700000000, 500);
  // In the case with two messages the newer time, 30, comes first, so a reader that kept the last
  // one seen would answer 20. One billion nanoseconds is the first value past the valid 0 to
  // 999999999.
  const std::vector<Case> cases = {
      {"one peer, then the end",
       {Device({Peer(0, fresh)}), Done()},
       Progress::kDone,
       At(1700000000, 500)},
      {"the device and its end in one datagram",
       {Joined(Device({Peer(0, fresh)}), Done())},
       Progress::kDone,
       At(1700000000, 500)},
      {"no handshake yet reads as the epoch",
       {Device({Peer(0, Handshake(0, 0))}), Done()},
       Progress::kDone,
       WallTime{}},
      {"no peers", {Device({}), Done()}, Progress::kDone, WallTime{}},
      {"peers over two messages: the later counts",
       {Device({Peer(0, Handshake(30, 0))}), Device({Peer(1, Handshake(20, 0))}), Done()},
       Progress::kDone,
       At(30, 0)},
      {"a dump without its end yet", {Device({Peer(0, fresh)})}, Progress::kMore},
      {"no such interface", {Error(-ENODEV)}, Progress::kFailed},
      {"an interface that is not WireGuard's", {Error(-EOPNOTSUPP)}, Progress::kFailed},
      {"a dump ended by an error", {Device({Peer(0, fresh)}), Done(-EINTR)}, Progress::kFailed},
      {"another request's answer", {Device({Peer(0, fresh)}, kSequence + 1)}, Progress::kFailed},
      {"another family's message", {Message(kFamily + 1, kSequence, {})}, Progress::kFailed},
      {"a handshake of the wrong size",
       {Device({Peer(0, Attribute(WGPEER_A_LAST_HANDSHAKE_TIME, Bytes(8, 0)))})},
       Progress::kFailed},
      {"negative seconds", {Device({Peer(0, Handshake(-5, 0))})}, Progress::kFailed},
      {"a second of nanoseconds", {Device({Peer(0, Handshake(5, 1000000000))})}, Progress::kFailed},
      {"seconds past any time point",
       {Device({Peer(0, Handshake(INT64_MAX, 0))})},
       Progress::kFailed},
      {"a message after the end", {Joined(Done(), Device({Peer(0, fresh)}))}, Progress::kFailed},
      {"an empty datagram", {Bytes{}}, Progress::kMore},
  };
  for (const Case& c : cases) {
    DeviceDumpReader reader(kFamily, kSequence);
    Progress progress = Progress::kMore;
    for (const Bytes& datagram : c.datagrams) {
      // Only the last answer is kept, so in a case with several datagrams an earlier result shows
      // only through its effect on the later ones.
      progress = reader.Read(datagram);
    }
    EXPECT_EQ(progress, c.expected) << c.what;
    if (progress == Progress::kDone) {
      EXPECT_EQ(reader.latest(), c.latest) << c.what;
    }
  }
}

TEST(WireGuardNetlink, LengthsThatRunPastTheirDatagramAreMalformed) {
  // 196 bytes: 20 of headers, then attributes of 8, 12, 36 and 8, then a peer list of 112.
  const Bytes whole = Device({Peer(0, Handshake(30, 0))});
  // The message's length past the datagram, an attribute's past its message, a peer's past the
  // peer list, and the datagram cut short anywhere.
  struct Case {
    const char* what;
    std::size_t offset;  // where a 16-bit length lies
    std::uint16_t length;
  };
  const std::size_t firstAttribute = kMessageHeader + kGenericHeader;
  // 0xfff0 and 0x0ff0 are 65520 and 4080, both far past the 196 bytes there are. A length of 2
  // cannot even cover the 4-byte attribute header, so stepping by it would land inside that
  // header.
  for (const Case& c : {Case{"message", 0, 0xfff0}, Case{"attribute", firstAttribute, 0x0ff0},
                        Case{"attribute shorter than its header", firstAttribute, 2}}) {
    Bytes broken = whole;
    std::memcpy(broken.data() + c.offset, &c.length, sizeof c.length);
    DeviceDumpReader reader(kFamily, kSequence);
    EXPECT_EQ(reader.Read(broken), Progress::kFailed) << c.what;
  }
  // The header still claims 196 bytes, so each shorter datagram must fail. Steps of 3 from 1 (1,
  // 4, 7, 10, up to 193) fall on all four alignments, and the first cuts lie inside the netlink
  // header.
  for (std::size_t cut = 1; cut < whole.size(); cut += 3) {
    DeviceDumpReader reader(kFamily, kSequence);
    EXPECT_EQ(reader.Read(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut))),
              Progress::kFailed)
        << "cut at " << cut;
  }
  // Once failed, a good end changes nothing.
  DeviceDumpReader reader(kFamily, kSequence);
  EXPECT_EQ(reader.Read(Error(-ENODEV)), Progress::kFailed);
  EXPECT_EQ(reader.Read(Done()), Progress::kFailed);
}

TEST(WireGuardNetlink, TheFamilyNumberFromTheControllersAnswer) {
  // The controller answers under its own family number, so the type is GENL_ID_CTRL and the number
  // sought is in an attribute.
  const auto answer = [](const std::vector<Bytes>& attributes, std::uint32_t sequence = 1) {
    Bytes body;
    for (const Bytes& part : attributes) {
      body.insert(body.end(), part.begin(), part.end());
    }
    return Message(GENL_ID_CTRL, sequence, body);
  };
  const Bytes name =
      Attribute(CTRL_ATTR_FAMILY_NAME, Bytes{'w', 'i', 'r', 'e', 'g', 'u', 'a', 'r', 'd', 0});
  const Bytes id = Attribute(CTRL_ATTR_FAMILY_ID, Value(kFamily));
  EXPECT_EQ(ParseGenericFamily(answer({name, id}), 1), kFamily);
  EXPECT_EQ(ParseGenericFamily(answer({name, id}), 2), std::nullopt) << "another request's";
  EXPECT_EQ(ParseGenericFamily(answer({name}), 1), std::nullopt) << "no number";
  EXPECT_EQ(ParseGenericFamily(
                answer({name, Attribute(CTRL_ATTR_FAMILY_ID, Value(std::uint32_t{kFamily}))}), 1),
            std::nullopt)
      << "a number of the wrong size";
  // The sequence matches the one asked for, so it is the error message itself that gives no
  // number, not a mismatch.
  EXPECT_EQ(ParseGenericFamily(Error(-ENOENT, 1), 1), std::nullopt) << "no such family";
}

// The kernel's own controller answers the request: with its own number for itself, and with
// an error for a family that no kernel has.
TEST(WireGuardNetlink, TheRunningKernelAnswersTheFamilyRequest) {
  const auto ask = [](const std::string& name) -> std::optional<std::uint16_t> {
    const agent::posix::UniqueFd socket(
        ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC));
    if (!socket) {
      // ADD_FAILURE with a return, since gtest's ASSERT macros cannot be used in a function that
      // returns a value.
      ADD_FAILURE() << "no generic netlink socket: " << std::strerror(errno);
      return std::nullopt;
    }
    // The 7 must match the sequence given to ParseGenericFamily below, or the kernel's answer
    // would be taken for another request's.
    const Bytes request = GenericFamilyRequest(name, 7);
    // The port id stays 0, which addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    EXPECT_EQ(::sendto(socket.get(), request.data(), request.size(), 0,
                       reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel),
              static_cast<ssize_t>(request.size()));
    std::array<std::uint8_t, 8192> reply{};
    const ssize_t n = ::recv(socket.get(), reply.data(), reply.size(), 0);
    EXPECT_GT(n, 0);
    // A failed recv gives -1, which cast to size_t would be an enormous length; it becomes an
    // empty answer instead.
    return ParseGenericFamily({reply.data(), n > 0 ? static_cast<std::size_t>(n) : 0}, 7);
  };
  EXPECT_EQ(ask("nlctrl"), std::uint16_t{GENL_ID_CTRL});
  EXPECT_EQ(ask("trv-no-family"), std::nullopt);
}

// The device request names the interface and asks for a dump, as the kernel's family requires.
TEST(WireGuardNetlink, TheDeviceRequestIsADumpForTheInterface) {
  const Bytes request = WireGuardDeviceRequest(kFamily, kSequence, "trv0123abcd");
  nlmsghdr header{};
  // Fatal, because the copy and the indexing below read within these 20 bytes.
  ASSERT_GE(request.size(), kMessageHeader + kGenericHeader);
  std::memcpy(&header, request.data(), sizeof header);
  EXPECT_EQ(header.nlmsg_len, request.size());
  EXPECT_EQ(header.nlmsg_type, kFamily);
  // NLM_F_DUMP is two bits; equality asks for both and for no further flag.
  EXPECT_EQ(header.nlmsg_flags, NLM_F_REQUEST | NLM_F_DUMP);
  EXPECT_EQ(header.nlmsg_seq, kSequence);
  EXPECT_EQ(request[kMessageHeader], WG_CMD_GET_DEVICE);
  const Bytes name =
      Attribute(WGDEVICE_A_IFNAME, Bytes{'t', 'r', 'v', '0', '1', '2', '3', 'a', 'b', 'c', 'd', 0});
  // The name's 11 characters and closing zero make 12 bytes, so the attribute is 16 with no
  // padding. Comparing all that follows the headers also shows that nothing else is sent.
  EXPECT_EQ(Bytes(request.begin() + kMessageHeader + kGenericHeader, request.end()), name);
}

}  // namespace
}  // namespace service::posix
