/*
 * Runs each client socket through one event loop: Accept takes a connection, counts it against its
 * uid and opens it with the dispatcher, OnReady turns incoming frames into calls, and Deliver
 * sends replies and events back. Everything refers to a connection by its id and looks it up
 * again, so work that arrives after a drop finds nothing and ends quietly. Drop erases an entry at
 * once, and DropLater puts that off to a later turn for paths that may run inside a read or a
 * dispatcher call.
 */
#include "service/posix/socket_server.h"

#include <sys/epoll.h>
#include <sys/socket.h>

#include <cerrno>

#include "engine/standard_method_codec.h"
#include "service/posix/peer_credentials.h"

namespace service::posix {

SocketServer::SocketServer(agent::posix::EpollLoop& loop, agent::posix::UniqueFd listener,
                           AgentDispatcher& dispatcher, ServiceLog& log, ConnectionLimits limits)
    : loop_(loop),
      listener_(std::move(listener)),
      dispatcher_(dispatcher),
      log_(log),
      limits_(limits) {
  listenWatch_ = loop_.Watch(listener_.get(), EPOLLIN, [this](std::uint32_t) { Accept(); });
}

SocketServer::~SocketServer() {
  // Anything delivered while closing may mark an entry abandoned but does not erase it, so the
  // iteration stays valid.
  for (auto& [id, entry] : connections_) {
    dispatcher_.Close(id);
  }
}

void SocketServer::StopAccepting() {
  stopped_ = true;
  listenWatch_.Reset();
  // A pending resume would otherwise start the listener's watch again.
  resumeTimer_.Reset();
}

void SocketServer::Accept() {
  while (true) {
    agent::posix::UniqueFd fd(
        ::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd) {
      if (errno == EINTR || errno == ECONNABORTED) {
        continue;
      }
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The waiting connection would keep the listener ready: rest a moment rather than spin.
        log_.Warning() << "cannot take more connections for now";
        listenWatch_.Reset();
        resumeTimer_ = loop_.After(std::chrono::milliseconds(200), [this] {
          if (stopped_) {
            return;
          }
          listenWatch_ = loop_.Watch(listener_.get(), EPOLLIN, [this](std::uint32_t) { Accept(); });
        });
      }
      return;
    }
    const auto peer = PeerOf(fd.get());
    if (!peer) {
      log_.Warning() << "refused a connection without peer credentials";
      continue;
    }
    // The count is taken before the increment: with a limit of 2, counts 0 and 1 get in and the
    // third connection is refused, its descriptor closing with `fd`.
    std::size_t& count = perUid_[peer->uid];
    if (count >= limits_.connectionsPerUid) {
      log_.Warning() << "refused a connection of uid " << peer->uid << " (pid " << peer->pid
                     << "): it has " << count << " open";
      continue;
    }
    ++count;
    // Ids are not reused, so a late reply to a dropped connection cannot reach a newer client.
    const ConnectionId id = nextId_++;
    connections_[id].connection = std::make_unique<ClientConnection>(std::move(fd), *peer, limits_);
    dispatcher_.Open(id, *peer);
    Watch(id);
  }
}

void SocketServer::Watch(ConnectionId id) {
  const auto it = connections_.find(id);
  if (it == connections_.end()) {
    return;
  }
  // EPOLLOUT is asked for only while output waits; an idle socket is nearly always writable and
  // would wake the loop constantly.
  const std::uint32_t events = EPOLLIN | (it->second.connection->wantsWrite() ? EPOLLOUT : 0u);
  if (it->second.watch) {
    it->second.watch.SetEvents(events);
  } else {
    it->second.watch = loop_.Watch(it->second.connection->fd(), events,
                                   [this, id](std::uint32_t ready) { OnReady(id, ready); });
  }
}

void SocketServer::OnReady(ConnectionId id, std::uint32_t events) {
  const auto it = connections_.find(id);
  if (it == connections_.end()) {
    return;
  }
  ClientConnection& connection = *it->second.connection;
  if (connection.abandoned()) {
    return;  // dropped in the next turn
  }
  if ((events & EPOLLOUT) != 0) {
    if (auto drop = connection.Flush()) {
      Drop(id, *drop);
      return;
    }
    Watch(id);
  }
  // epoll reports hangups and errors unasked; they go through Read as well, which decides whether
  // the connection ends.
  if ((events & (EPOLLIN | EPOLLHUP | EPOLLERR)) == 0) {
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  // A call may be answered before Read returns. Deliver then uses DropLater on failure, so
  // `connection` outlives the read; dropping directly is fine once Read is back.
  auto drop = connection.Read(
      [this, id, alive](std::uint32_t requestId, std::vector<std::uint8_t> payload) {
        dispatcher_.Call(
            id, std::move(payload), [this, id, requestId, alive](std::vector<std::uint8_t> answer) {
              if (!alive.expired()) {
                Deliver(id, Frame{FrameKind::kReply, requestId, std::move(answer)}, true);
              }
            });
      });
  if (drop) {
    Drop(id, *drop);
    return;
  }
  TimePartialFrame(id);
}

void SocketServer::TimePartialFrame(ConnectionId id) {
  const auto it = connections_.find(id);
  if (it == connections_.end()) {
    return;
  }
  Entry& entry = it->second;
  if (!entry.connection->holdsPartialFrame()) {
    // More bytes do not restart a running timer, so sending a frame in small pieces does not
    // extend the limit.
    entry.partialFrame = {};
  } else if (!entry.partialFrame) {
    entry.partialFrame = loop_.After(limits_.partialFrame, [this, id] {
      DropLater(id, "a frame it began did not arrive whole within " +
                        std::to_string(limits_.partialFrame.count()) + " ms");
    });
  }
}

void SocketServer::Deliver(ConnectionId id, const Frame& frame, bool answersCall) {
  const auto it = connections_.find(id);
  if (it == connections_.end()) {
    return;
  }
  if (answersCall) {
    it->second.connection->Answered();
  }
  if (auto drop = it->second.connection->Send(frame)) {
    DropLater(id, *drop);
    return;
  }
  Watch(id);
}

void SocketServer::DropLater(ConnectionId id, const std::string& why) {
  const auto it = connections_.find(id);
  if (it == connections_.end() || it->second.connection->abandoned()) {
    return;
  }
  // Marked at once, so OnReady ignores the connection until the drop and a second reason is not
  // queued.
  it->second.connection->Abandon();
  loop_.Post([this, id, why, alive = std::weak_ptr<bool>(alive_)] {
    if (!alive.expired()) {
      Drop(id, why);
    }
  });
}

void SocketServer::NotifyOwner(ConnectionId connection, bool owns) {
  Deliver(connection,
          Frame{FrameKind::kEvent, 0,
                engine::StandardMethodCodec::EncodeMethodCall({kTunnelOwnedEvent, owns})},
          false);
}

void SocketServer::Drop(ConnectionId id, const std::string& why) {
  const auto it = connections_.find(id);
  if (it == connections_.end()) {
    return;
  }
  const Peer peer = it->second.connection->peer();
  if (!why.empty()) {
    log_.Notice() << "closed the connection of uid " << peer.uid << " (pid " << peer.pid
                  << "): " << why;
  }
  // Balances the increment in Accept: from 2 open the uid's entry stays at 1, and the last close
  // removes it.
  if (--perUid_[peer.uid] == 0) {
    perUid_.erase(peer.uid);
  }
  // Erased before the dispatcher hears of it, so an event it sends to this id while closing is
  // ignored.
  connections_.erase(it);
  dispatcher_.Close(id);
}

}  // namespace service::posix
