/*
 * Asks a WireGuard control socket for its state and reduces the text reply to the newest handshake
 * time. The constructor connects and sends the request; Read then gathers the reply piece by piece
 * in reply_, with length_ counting the bytes held, until the closing empty line arrives. Only then
 * does the parser run, and its result goes out through Finish, as nothing when any step fails.
 */
#include "service/posix/uapi_handshake_query.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "agent/secret_text.h"

namespace service::posix {
namespace {

bool ReadNumber(std::string_view text, std::int64_t& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must be a number: "12x" stops early and fails, as do an empty value and a
  // negative one.
  return error == std::errc() && end == text.data() + text.size() && out >= 0;
}

// Connects and sends "get=1": a local stream socket connects at once or not at all, and the
// request fits its buffer.
bool SendRequest(int fd, const std::string& path) {
  static constexpr std::string_view kRequest = "get=1\n\n";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path as long as sun_path is refused too, as its closing zero would not fit.
  if (path.size() >= sizeof address.sun_path) {
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE that could end the
  // process.
  return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
         ::send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL) ==
             static_cast<ssize_t>(kRequest.size());
}

}  // namespace

std::optional<WallTime> ParseLatestHandshake(std::string_view reply) {
  // A complete reply ends with an empty line, after "errno=0" when the request worked.
  if (reply.size() < 2 || reply.substr(reply.size() - 2) != "\n\n") {
    return std::nullopt;
  }
  WallTime latest{};
  bool succeeded = false;
  // -1 means that no seconds line is waiting for its nanoseconds.
  std::int64_t seconds = -1;
  const auto take = [&](std::int64_t nanoseconds) {
    const auto at = HandshakeTime(seconds, nanoseconds);
    seconds = -1;
    if (!at) {
      return false;
    }
    latest = std::max(latest, *at);
    return true;
  };
  // The bound leaves out the last newline, so find always succeeds: "errno=0\n\n" has 9 bytes, its
  // line ends at 7, and start becomes 8, which ends the loop.
  for (std::size_t start = 0; start < reply.size() - 1;) {
    const std::size_t end = reply.find('\n', start);
    const std::string_view line = reply.substr(start, end - start);
    start = end + 1;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      continue;
    }
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    std::int64_t number = 0;
    if (key == "last_handshake_time_sec") {
      if (!ReadNumber(value, number) || !HandshakeTime(number, 0)) {
        return std::nullopt;
      }
      seconds = number;
    } else if (key == "last_handshake_time_nsec") {
      // Nanoseconds count only after a seconds line; take clears it, so a second such line in a
      // row rejects the reply.
      if (seconds < 0 || !ReadNumber(value, number) || !take(number)) {
        return std::nullopt;
      }
    } else if (key == "errno") {
      succeeded = value == "0";
    }
  }
  // Seconds still waiting at the end count with 0 nanoseconds.
  if (seconds >= 0 && !take(0)) {
    return std::nullopt;
  }
  return succeeded ? std::optional<WallTime>(latest) : std::nullopt;
}

UapiHandshakeQuery::UapiHandshakeQuery(agent::posix::EpollLoop& loop,
                                       const std::filesystem::path& socket,
                                       std::chrono::milliseconds timeout, Done done)
    : HandshakeQuery(loop, std::move(done)) {
  socket_.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  Begin(socket_ && SendRequest(socket_.get(), socket.string()), timeout);
}

UapiHandshakeQuery::~UapiHandshakeQuery() {
  agent::WipeBytes({reinterpret_cast<std::uint8_t*>(reply_.data()), reply_.size()});
}

void UapiHandshakeQuery::Wipe() {
  agent::WipeBytes({reinterpret_cast<std::uint8_t*>(reply_.data()), length_});
  length_ = 0;
}

void UapiHandshakeQuery::Read() {
  for (;;) {
    if (length_ == reply_.size()) {
      Finish(std::nullopt);  // far more than one peer's reply
      return;
    }
    const ssize_t n = ::recv(socket_.get(), reply_.data() + length_, reply_.size() - length_, 0);
    if (n > 0) {
      length_ += static_cast<std::size_t>(n);
      // The reply ends with an empty line; nothing earlier in it holds one.
      if (length_ >= 2 && reply_[length_ - 1] == '\n' && reply_[length_ - 2] == '\n') {
        // The time is parsed out of the buffer before Finish runs. Members must not be touched
        // after it, as the monitor's callback destroys the query.
        Finish(ParseLatestHandshake({reply_.data(), length_}));
        return;
      }
      continue;
    }
    // With no more data for now, the part already read stays in reply_ and the next call appends
    // to it.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      return;
    }
    Finish(std::nullopt);  // closed before the reply was complete
    return;
  }
}

}  // namespace service::posix
