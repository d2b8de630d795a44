/*
 * Lays a frame out as wire bytes at the end of a buffer, which may already hold earlier frames.
 */
#include "service/agent_frame.h"

namespace service {
namespace {

void AppendU32(std::uint32_t value, std::vector<std::uint8_t>& out) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

}  // namespace

void AppendFrame(const Frame& frame, std::vector<std::uint8_t>& out) {
  // The length leaves out its own four bytes: a 3-byte payload gives 8, and 12 bytes are appended
  // in all.
  AppendU32(static_cast<std::uint32_t>(kFrameHeadBytes + frame.payload.size()), out);
  out.push_back(static_cast<std::uint8_t>(frame.kind));
  AppendU32(frame.requestId, out);
  out.insert(out.end(), frame.payload.begin(), frame.payload.end());
}

std::vector<std::uint8_t> EncodeFrame(const Frame& frame) {
  std::vector<std::uint8_t> out;
  out.reserve(kFrameLengthBytes + kFrameHeadBytes + frame.payload.size());
  AppendFrame(frame, out);
  return out;
}

}  // namespace service
