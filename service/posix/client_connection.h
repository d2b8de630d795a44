#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "agent/posix/unique_fd.h"
#include "service/agent_frame.h"
#include "service/frame_reader.h"
#include "service/peer.h"

namespace service::posix {

// What one client may hold of the service: a slow or hostile client meets these and is dropped,
// and no other client waits for it.
struct ConnectionLimits {
  std::size_t connectionsPerUid = 16;
  std::size_t pendingCalls = 8;
  // Answers waiting for a client that does not read them.
  std::size_t outputBytes = 256 * 1024;
  std::size_t framePayload = kMaxFramePayload;
  // How long a frame may take to arrive whole once its first bytes came: a window writes each
  // frame at once, so only a stalled or hostile client holds half of one that long.
  std::chrono::milliseconds partialFrame{10000};
};

// One client's socket: frames in through a FrameReader, answers out through a capped buffer,
// written without blocking. Each operation returns why the connection must be dropped, if it
// must.
class ClientConnection {
 public:
  using Drop = std::optional<std::string>;
  using CallHandler = std::function<void(std::uint32_t requestId, std::vector<std::uint8_t>)>;

  ClientConnection(agent::posix::UniqueFd fd, const Peer& peer, const ConnectionLimits& limits);

  // Reads what has arrived (one read, so that every client gets its turn) and hands each whole
  // call to `onCall`. The peer closing its end is a drop with an empty reason.
  Drop Read(const CallHandler& onCall);
  // Queues a frame and writes as much as the socket takes now.
  Drop Send(const Frame& frame);
  // Writes more of what is queued, once the socket takes it.
  Drop Flush();
  // A call's answer went out (or was dropped): one call fewer pending.
  void Answered();
  // The connection is to be dropped: it reads no more frames and sends nothing more.
  void Abandon() { abandoned_ = true; }
  bool abandoned() const { return abandoned_; }

  bool wantsWrite() const { return sent_ < output_.size(); }
  // Part of a frame has come, and not the rest yet.
  bool holdsPartialFrame() const { return reader_.buffered() > 0; }
  int fd() const { return fd_.get(); }
  const Peer& peer() const { return peer_; }

 private:
  agent::posix::UniqueFd fd_;
  Peer peer_;
  ConnectionLimits limits_;
  FrameReader reader_;
  std::vector<std::uint8_t> output_;
  std::size_t sent_ = 0;
  std::size_t pending_ = 0;
  bool abandoned_ = false;
};

}  // namespace service::posix
