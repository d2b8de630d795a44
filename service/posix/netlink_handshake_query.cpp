/*
 * Runs a two-step conversation with the kernel over one generic netlink socket. The constructor
 * asks for the WireGuard family's number; Read passes each datagram to Take, which answers the
 * first with the device request and gives the later ones to the dump reader. Whether `dump_` is
 * set tells the two steps apart. The result, or nullopt on failure, leaves through Finish.
 */
#include "service/posix/netlink_handshake_query.h"

#include <linux/netlink.h>
#include <sys/socket.h>

#include <cerrno>
#include <utility>

#include "agent/secret_text.h"

namespace service::posix {
namespace {

// Each query has a socket of its own, so any numbers tell its two requests apart.
constexpr std::uint32_t kFamilySequence = 1;
constexpr std::uint32_t kDeviceSequence = 2;

}  // namespace

NetlinkHandshakeQuery::NetlinkHandshakeQuery(agent::posix::EpollLoop& loop,
                                             std::string interfaceName,
                                             std::chrono::milliseconds timeout, Done done)
    : HandshakeQuery(loop, std::move(done)), interfaceName_(std::move(interfaceName)) {
  socket_.Reset(::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_GENERIC));
  Begin(socket_ && Send(GenericFamilyRequest(kWireGuardFamilyName, kFamilySequence)), timeout);
}

// Wiped here because a base class destructor can no longer reach this class's override.
NetlinkHandshakeQuery::~NetlinkHandshakeQuery() {
  Wipe();
}

void NetlinkHandshakeQuery::Wipe() {
  agent::WipeBytes(datagram_);
}

// A request that was sent only in part counts as failed.
bool NetlinkHandshakeQuery::Send(const std::vector<std::uint8_t>& request) {
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  return ::sendto(socket_.get(), request.data(), request.size(), 0,
                  reinterpret_cast<const sockaddr*>(&kernel),
                  sizeof kernel) == static_cast<ssize_t>(request.size());
}

void NetlinkHandshakeQuery::Read() {
  for (;;) {
    // MSG_TRUNC: the datagram's whole length, so that a cut one is seen as such.
    const ssize_t n = ::recv(socket_.get(), datagram_.data(), datagram_.size(), MSG_TRUNC);
    // Nothing to read at the moment; the query stays open for a later Read.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      return;
    }
    // With MSG_TRUNC, n can exceed the buffer, so this test also keeps the spans below inside it.
    if (n <= 0 || static_cast<std::size_t>(n) > datagram_.size()) {
      Finish(std::nullopt);
      return;
    }
    const bool more = Take({datagram_.data(), static_cast<std::size_t>(n)});
    // Take has already called Finish. This last datagram is not wiped here; Wipe clears the whole
    // buffer, at the latest in the destructor.
    if (!more) {
      return;
    }
    agent::WipeBytes({datagram_.data(), static_cast<std::size_t>(n)});
  }
}

bool NetlinkHandshakeQuery::Take(std::span<const std::uint8_t> datagram) {
  if (!dump_) {
    const auto family = ParseGenericFamily(datagram, kFamilySequence);
    if (!family || !Send(WireGuardDeviceRequest(*family, kDeviceSequence, interfaceName_))) {
      Finish(std::nullopt);
      return false;
    }
    // Set after the request is sent, yet in time: its answer is read only once Take has returned
    // to the loop in Read.
    dump_.emplace(*family, kDeviceSequence);
    return true;
  }
  switch (dump_->Read(datagram)) {
    case DeviceDumpReader::Progress::kMore:
      return true;
    case DeviceDumpReader::Progress::kDone:
      Finish(dump_->latest());
      return false;
    case DeviceDumpReader::Progress::kFailed:
      break;
  }
  Finish(std::nullopt);
  return false;
}

}  // namespace service::posix
