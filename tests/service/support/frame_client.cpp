/*
 * Speaks the service's frame protocol over a blocking Unix stream socket, one call at a time. Call
 * encodes a request, sends it through SendBytes, then pulls frames from the shared reader until
 * the reply with its own request id turns up; events met on the way are stored. Bytes left in the
 * reader stay there for the next Call. ClosedByService reads the socket past that reader and drops
 * what it gets, so it belongs at the end of a connection's use.
 */
#include "service/support/frame_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "engine/standard_method_codec.h"
#include "service/agent_frame.h"
#include "service/frame_reader.h"

namespace test_support {
namespace {

// Reads until `reader` has a frame, or the time is up, or the peer closes: the frame or nothing.
std::optional<service::Frame> ReadFrame(int fd, service::FrameReader& reader,
                                        std::chrono::steady_clock::time_point deadline) {
  while (true) {
    // Buffered frames are handed out before the clock or the socket is looked at, so one recv that
    // brought three frames serves three rounds without another poll.
    auto next = reader.Next();
    if (auto* frame = std::get_if<service::Frame>(&next)) {
      return std::move(*frame);
    }
    if (std::holds_alternative<service::FrameReader::Malformed>(next)) {
      return std::nullopt;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    // A negative timeout would make poll wait forever, so a passed deadline has to leave first.
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      return std::nullopt;
    }
    std::uint8_t buffer[4096];
    const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
    if (count <= 0) {
      return std::nullopt;
    }
    reader.Append({buffer, static_cast<std::size_t>(count)});
  }
}

}  // namespace

FrameClient::FrameClient(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The zeroed struct and the size less one keep the path terminated whatever its length.
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  agent::posix::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd && ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    fd_ = std::move(fd);
  }
}

engine::MethodResponse FrameClient::Call(const std::string& method, engine::EncodableValue argument,
                                         std::chrono::milliseconds timeout) {
  // The id rises even when a call fails, so a late reply to a call that timed out carries an older
  // id and is skipped below.
  const std::uint32_t id = nextId_++;
  const auto bytes = service::EncodeFrame(
      {service::FrameKind::kCall, id,
       engine::StandardMethodCodec::EncodeMethodCall({method, std::move(argument)})});
  if (!SendBytes(bytes)) {
    return engine::MethodResponse::Error("no-reply", "the call could not be sent");
  }
  // The deadline is fixed once, so a stream of events cannot prolong the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (auto frame = ReadFrame(fd_.get(), reader_, deadline)) {
    if (frame->kind == service::FrameKind::kEvent) {
      if (auto event = engine::StandardMethodCodec::DecodeMethodCall(frame->payload)) {
        events.push_back(std::move(event).value());
      }
      continue;
    }
    if (frame->kind == service::FrameKind::kReply && frame->requestId == id) {
      auto response = engine::StandardMethodCodec::DecodeResponse(frame->payload);
      return response ? std::move(response).value()
                      : engine::MethodResponse::Error("no-reply", response.error());
    }
  }
  return engine::MethodResponse::Error("no-reply", "no answer");
}

std::optional<std::int32_t> FrameClient::CallForInt(const std::string& method,
                                                    engine::EncodableValue argument) {
  const auto response = Call(method, std::move(argument));
  const auto* value = response.kind == engine::MethodResponse::Kind::kSuccess
                          ? response.value.GetIf<std::int32_t>()
                          : nullptr;
  return value ? std::optional<std::int32_t>(*value) : std::nullopt;
}

bool FrameClient::SendBytes(const std::vector<std::uint8_t>& bytes) {
  std::size_t sent = 0;
  while (fd_ && sent < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the test. After a partial send, say 4 of 10 bytes, the next round starts at offset 4 with 6
    // left.
    const ssize_t count = ::send(fd_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      return false;
    }
    sent += static_cast<std::size_t>(count);
  }
  return fd_.valid();
}

bool FrameClient::ClosedByService(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd_.get(), POLLIN, 0};
    // Short slices let the deadline be checked about every 100 ms. Poll ignores a negative
    // descriptor, so without a connection the time runs out and the answer is false.
    if (::poll(&ready, 1, 100) > 0) {
      std::uint8_t buffer[65536];
      const ssize_t count = ::recv(fd_.get(), buffer, sizeof buffer, 0);
      // A Unix socket closed with unread data still queued reports a reset rather than end of
      // file; both count as closed.
      if (count == 0 || (count < 0 && errno == ECONNRESET)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace test_support
