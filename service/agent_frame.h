#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace service {

// The agent channel over the service's socket. A frame is
//   length      u32, little-endian: the bytes that follow it (kind, id and payload)
//   kind        u8: a call (window to service), a reply or an event (service to window)
//   request id  u32, little-endian: chosen by the caller, repeated in the reply; 0 for events
//   payload     a call: the channel's encoded method call; a reply: its encoded envelope (empty
//               for not-implemented), exactly the bytes the in-process channel carries
enum class FrameKind : std::uint8_t { kCall = 1, kReply = 2, kEvent = 3 };

struct Frame {
  FrameKind kind = FrameKind::kCall;
  std::uint32_t requestId = 0;
  std::vector<std::uint8_t> payload;
};

// The service's events carry an encoded method call of the standard codec. This one tells a
// connection that it has come to own the tunnel (true) or no longer does (false).
inline constexpr char kTunnelOwnedEvent[] = "tunnelOwned";

inline constexpr std::size_t kFrameLengthBytes = 4;
// Kind and request id.
inline constexpr std::size_t kFrameHeadBytes = 5;
// No call or answer of the agent comes near this; a larger frame is refused as malformed.
inline constexpr std::size_t kMaxFramePayload = 64 * 1024;

// Appends the frame's bytes to `out`.
void AppendFrame(const Frame& frame, std::vector<std::uint8_t>& out);
std::vector<std::uint8_t> EncodeFrame(const Frame& frame);

}  // namespace service
