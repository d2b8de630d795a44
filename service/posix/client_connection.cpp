/*
 * Runs one client's traffic over a non-blocking socket. Read passes bytes to the frame reader and
 * each call to the handler, counting it as pending until Answered is called. Send queues an answer
 * and tries to write it at once; what the socket does not take waits for a later Flush. An empty
 * optional means the connection goes on, while any string, even an empty one, means it must be
 * dropped.
 */
#include "service/posix/client_connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace service::posix {

ClientConnection::ClientConnection(agent::posix::UniqueFd fd, const Peer& peer,
                                   const ConnectionLimits& limits)
    : fd_(std::move(fd)), peer_(peer), limits_(limits), reader_(limits.framePayload) {}

ClientConnection::Drop ClientConnection::Read(const CallHandler& onCall) {
  if (abandoned_) {
    return std::nullopt;
  }
  std::array<std::uint8_t, 16 * 1024> buffer{};
  const ssize_t count = ::recv(fd_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
  if (count == 0) {
    return std::string();
  }
  if (count < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
      return std::nullopt;
    }
    return std::string("read failed: ") + std::strerror(errno);
  }
  reader_.Append({buffer.data(), static_cast<std::size_t>(count)});
  // The flag is tested before each frame because `onCall` may abandon the connection while further
  // frames are still buffered.
  while (!abandoned_) {
    auto next = reader_.Next();
    if (std::holds_alternative<FrameReader::NeedMore>(next)) {
      return std::nullopt;
    }
    if (const auto* malformed = std::get_if<FrameReader::Malformed>(&next)) {
      return "malformed frame: " + malformed->reason;
    }
    Frame& frame = std::get<Frame>(next);
    if (frame.kind != FrameKind::kCall) {
      return std::string("malformed frame: a client sends calls only");
    }
    // Tested before counting: with a limit of 8, the ninth unanswered call drops the connection.
    if (pending_ >= limits_.pendingCalls) {
      return "more than " + std::to_string(limits_.pendingCalls) + " calls pending";
    }
    ++pending_;
    onCall(frame.requestId, std::move(frame.payload));
  }
  return std::nullopt;
}

ClientConnection::Drop ClientConnection::Send(const Frame& frame) {
  if (abandoned_) {
    return std::nullopt;
  }
  // What went out already is dropped before the buffer grows.
  if (sent_ > 0) {
    output_.erase(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(sent_));
    sent_ = 0;
  }
  AppendFrame(frame, output_);
  // With the sent bytes gone, the size is exactly what still waits, the new frame included.
  if (output_.size() > limits_.outputBytes) {
    return "does not read its answers (" + std::to_string(output_.size()) + " bytes waiting)";
  }
  return Flush();
}

ClientConnection::Drop ClientConnection::Flush() {
  while (sent_ < output_.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE could
    // end the whole process.
    const ssize_t count = ::send(fd_.get(), output_.data() + sent_, output_.size() - sent_,
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
    if (count < 0) {
      // A full socket is no failure: the rest stays queued from `sent_` on, and wantsWrite() stays
      // true.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return std::nullopt;
      }
      return std::string("write failed: ") + std::strerror(errno);
    }
    sent_ += static_cast<std::size_t>(count);
  }
  output_.clear();
  sent_ = 0;
  return std::nullopt;
}

void ClientConnection::Answered() {
  // The count is unsigned, so going below zero would wrap to a huge number and refuse every later
  // call.
  if (pending_ > 0) {
    --pending_;
  }
}

}  // namespace service::posix
