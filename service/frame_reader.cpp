/*
 * Gathers stream bytes in one buffer and cuts whole frames from its front, however the reads split
 * them. Append adds bytes; Next is then called until it asks for more, since one read may complete
 * several frames. Used bytes are only stepped over through `start_`, and a later Append removes
 * them. A refusal is kept as text, which makes both methods stop working on the stream.
 */
#include "service/frame_reader.h"

namespace service {
namespace {

std::uint32_t ReadU32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

void FrameReader::Append(std::span<const std::uint8_t> bytes) {
  if (failed()) {
    return;
  }
  // What earlier frames used is dropped before the buffer grows.
  if (start_ > 0 && (start_ == buffer_.size() || start_ >= buffer_.size() / 2)) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

FrameReader::Result FrameReader::Next() {
  if (failed()) {
    return Malformed{failure_};
  }
  const std::size_t available = buffer_.size() - start_;
  if (available < kFrameLengthBytes) {
    return NeedMore{};
  }
  const std::uint8_t* head = buffer_.data() + start_;
  const std::uint32_t length = ReadU32(head);
  if (length < kFrameHeadBytes) {
    failure_ = "a frame of " + std::to_string(length) + " bytes is shorter than its head";
    return Malformed{failure_};
  }
  // The check above keeps this unsigned subtraction from wrapping. At the default cap the largest
  // length accepted is 65541.
  if (length - kFrameHeadBytes > maxPayload_) {
    failure_ = "a frame of " + std::to_string(length) + " bytes is over the limit of " +
               std::to_string(maxPayload_ + kFrameHeadBytes);
    return Malformed{failure_};
  }
  // The kind is judged as soon as its byte is there, without waiting for the payload.
  if (available >= kFrameLengthBytes + 1) {
    const std::uint8_t kind = head[kFrameLengthBytes];
    if (kind < static_cast<std::uint8_t>(FrameKind::kCall) ||
        kind > static_cast<std::uint8_t>(FrameKind::kEvent)) {
      failure_ = "a frame of unknown kind " + std::to_string(kind);
      return Malformed{failure_};
    }
  }
  if (available < kFrameLengthBytes + length) {
    return NeedMore{};
  }
  Frame frame;
  frame.kind = static_cast<FrameKind>(head[kFrameLengthBytes]);
  frame.requestId = ReadU32(head + kFrameLengthBytes + 1);
  const std::uint8_t* payload = head + kFrameLengthBytes + kFrameHeadBytes;
  frame.payload.assign(payload, payload + (length - kFrameHeadBytes));
  // `head` points into the buffer, so the payload is copied out before anything can move it. A
  // length of 8 advances `start_` by 12.
  start_ += kFrameLengthBytes + length;
  return frame;
}

}  // namespace service
