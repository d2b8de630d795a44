#include "service/posix/dns_check.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/random.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace service::posix {
namespace {

constexpr std::uint16_t kDnsPort = 53;

std::uint16_t RandomId() {
  std::uint16_t id = 0;
  if (::getrandom(&id, sizeof id, 0) != static_cast<ssize_t>(sizeof id)) {
    // getrandom only fails before the kernel's pool is ready; the id then comes from the clock.
    id = static_cast<std::uint16_t>(std::chrono::steady_clock::now().time_since_epoch().count() &
                                    0xffff);
  }
  return id;
}

std::string Reason(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

}  // namespace

std::vector<std::uint8_t> DnsQuery(std::uint16_t id) {
  return {
      static_cast<std::uint8_t>(id >> 8),
      static_cast<std::uint8_t>(id & 0xff),
      0x01,
      0x00,  // a standard query, recursion desired
      0x00,
      0x01,  // one question
      0x00,
      0x00,
      0x00,
      0x00,
      0x00,
      0x00,
      0x00,  // the root's name
      0x00,
      0x02,  // NS
      0x00,
      0x01,  // IN
  };
}

bool IsDnsReplyTo(std::span<const std::uint8_t> datagram, std::uint16_t id) {
  constexpr std::size_t kHeaderSize = 12;
  return datagram.size() >= kHeaderSize &&
         ((static_cast<unsigned>(datagram[0]) << 8) | datagram[1]) == id &&
         (datagram[2] & 0x80) != 0;  // QR: a response
}

DnsCheck::DnsCheck(agent::posix::EpollLoop& loop, const std::string& interfaceName,
                   const std::string& dnsAddress, std::chrono::milliseconds timeout, Done done)
    : loop_(loop),
      interfaceName_(interfaceName),
      dnsAddress_(dnsAddress),
      timeout_(timeout),
      done_(std::move(done)),
      id_(RandomId()),
      socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(kDnsPort);
  std::string why;
  if (::inet_pton(AF_INET, dnsAddress_.c_str(), &server.sin_addr) != 1) {
    why = "the tunnel's DNS server \"" + dnsAddress_ + "\" is not an IPv4 address";
  } else if (!socket_ ||
             ::setsockopt(socket_.get(), SOL_SOCKET, SO_BINDTODEVICE, interfaceName_.c_str(),
                          static_cast<socklen_t>(interfaceName_.size())) != 0 ||
             ::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&server), sizeof server) !=
                 0 ||
             !Send()) {
    why = Reason(
        "a DNS query to " + dnsAddress_ + " through " + interfaceName_ + " could not be sent",
        errno);
  }
  if (!why.empty()) {
    timer_ = loop_.After(std::chrono::milliseconds(0), [this, why] { Finish(false, why); });
    return;
  }
  watch_ = loop_.Watch(socket_.get(), EPOLLIN, [this](std::uint32_t) { Read(); });
  // Once more halfway, for a datagram lost on the way; then the verdict.
  timer_ = loop_.After(timeout_ / 2, [this] {
    Send();
    timer_ = loop_.After(timeout_ - timeout_ / 2, [this] {
      Finish(false, "the peer did not answer a DNS query to " + dnsAddress_ + " through " +
                        interfaceName_ + " within " + std::to_string(timeout_.count()) + " ms");
    });
  });
}

bool DnsCheck::Send() {
  const std::vector<std::uint8_t> query = DnsQuery(id_);
  return ::send(socket_.get(), query.data(), query.size(), 0) == static_cast<ssize_t>(query.size());
}

void DnsCheck::Read() {
  std::array<std::uint8_t, 1500> buffer{};
  for (;;) {
    const ssize_t n = ::recv(socket_.get(), buffer.data(), buffer.size(), 0);
    if (n < 0) {
      // An ICMP error (ECONNREFUSED: nothing listens) is read once and proves nothing about
      // the peer; the verdict waits for a reply or the time-out.
      if (errno == EINTR || errno == ECONNREFUSED) {
        continue;
      }
      return;
    }
    if (IsDnsReplyTo({buffer.data(), static_cast<std::size_t>(n)}, id_)) {
      Finish(true, {});
      return;
    }
  }
}

void DnsCheck::Finish(bool alive, const std::string& why) {
  watch_.Reset();
  timer_.Reset();
  // The last thing done here: the owner may drop this check from inside `done`.
  if (auto done = std::exchange(done_, nullptr)) {
    done(alive, why);
  }
}

}  // namespace service::posix
