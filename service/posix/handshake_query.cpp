/*
 * Holds what the two kinds of handshake query share: waiting for an answer, the time limit and the
 * single report at the end. Begin arms the loop, and whichever comes first, the answer or the
 * timer, leads to Finish. The factory at the end picks the kind by looking for a control socket.
 */
#include "service/posix/handshake_query.h"

#include <sys/epoll.h>

#include <utility>

#include "service/posix/netlink_handshake_query.h"
#include "service/posix/uapi_handshake_query.h"

namespace service::posix {

HandshakeQuery::HandshakeQuery(agent::posix::EpollLoop& loop, Done done)
    : loop_(loop), done_(std::move(done)) {}

void HandshakeQuery::Begin(bool sent, std::chrono::milliseconds timeout) {
  if (sent) {
    watch_ = loop_.Watch(socket_.get(), EPOLLIN, [this](std::uint32_t) { Read(); });
    timer_ = loop_.After(timeout, [this] { Finish(std::nullopt); });
  } else {
    // Even an immediate failure goes through the loop, so `done` never runs from inside Begin.
    timer_ = loop_.After(std::chrono::milliseconds(0), [this] { Finish(std::nullopt); });
  }
}

void HandshakeQuery::Finish(std::optional<WallTime> latest) {
  watch_.Reset();
  timer_.Reset();
  socket_.Reset();
  Wipe();
  // Emptying `done_` first makes a second Finish silent, and the local copy outlives this object
  // if `done` destroys it.
  if (auto done = std::exchange(done_, nullptr)) {
    done(latest);
  }
}

std::unique_ptr<HandshakeQuery> QueryLatestHandshake(agent::posix::EpollLoop& loop,
                                                     const std::filesystem::path& controlFolder,
                                                     const std::string& interfaceName,
                                                     std::chrono::milliseconds timeout,
                                                     HandshakeQuery::Done done) {
  const std::filesystem::path socket = controlFolder / (interfaceName + ".sock");
  // With an error code given, a path that cannot be examined counts as no socket instead of
  // throwing.
  std::error_code error;
  if (std::filesystem::is_socket(socket, error)) {
    return std::make_unique<UapiHandshakeQuery>(loop, socket, timeout, std::move(done));
  }
  return std::make_unique<NetlinkHandshakeQuery>(loop, interfaceName, timeout, std::move(done));
}

}  // namespace service::posix
