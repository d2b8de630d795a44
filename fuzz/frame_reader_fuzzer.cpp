// The service's frame reader on any bytes, as a client could send them, fed in pieces whose
// size the first byte chooses. Every frame it gives re-encodes to exactly the bytes it was cut
// from, it never holds more than one frame's worth beyond a piece, and a refusal is final.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "service/agent_frame.h"
#include "service/frame_reader.h"
#include "support/fuzz_support.h"

namespace {

using fuzz_support::Require;
using service::FrameReader;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::size_t piece = static_cast<std::size_t>(data[0] % 64) + 1;
  const std::uint8_t* stream = data + 1;
  const std::size_t length = size - 1;

  FrameReader reader;
  std::vector<std::uint8_t> taken;
  bool refused = false;
  for (std::size_t at = 0; at < length && !refused; at += piece) {
    const std::size_t count = std::min(piece, length - at);
    reader.Append({stream + at, count});
    while (true) {
      auto next = reader.Next();
      if (std::holds_alternative<FrameReader::NeedMore>(next)) {
        break;
      }
      if (const auto* malformed = std::get_if<FrameReader::Malformed>(&next)) {
        Require(!malformed->reason.empty(), "a refusal without a reason");
        Require(reader.failed(), "a refusal that does not last");
        refused = true;
        break;
      }
      const auto& frame = std::get<service::Frame>(next);
      Require(frame.payload.size() <= service::kMaxFramePayload, "a frame over the limit");
      service::AppendFrame(frame, taken);
    }
    Require(reader.buffered() <= service::kFrameLengthBytes + service::kFrameHeadBytes +
                                     service::kMaxFramePayload + piece,
            "the reader holds more than a frame and a piece");
  }
  Require(taken.size() <= length && std::equal(taken.begin(), taken.end(), stream),
          "the frames are not the bytes they were cut from");
  if (refused) {
    reader.Append({stream, length});
    Require(std::holds_alternative<FrameReader::Malformed>(reader.Next()), "a refusal is undone");
  }
  return 0;
}
