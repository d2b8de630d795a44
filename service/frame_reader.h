#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "service/agent_frame.h"

namespace service {

// Cuts frames out of a byte stream as it arrives, from an untrusted peer: a length beyond the
// cap, a length too short for the head or an unknown kind is refused before anything is
// allocated for it. After a refusal the reader stays failed.
class FrameReader {
 public:
  explicit FrameReader(std::size_t maxPayload = kMaxFramePayload) : maxPayload_(maxPayload) {}

  // Why the stream was refused.
  struct Malformed {
    std::string reason;
  };
  // Nothing yet: more bytes are needed.
  struct NeedMore {};
  using Result = std::variant<NeedMore, Frame, Malformed>;

  void Append(std::span<const std::uint8_t> bytes);
  // The next whole frame, a refusal, or the need for more bytes.
  Result Next();

  // Bytes held that belong to no whole frame yet.
  std::size_t buffered() const { return buffer_.size() - start_; }
  bool failed() const { return !failure_.empty(); }

 private:
  std::size_t maxPayload_;
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;
  std::string failure_;
};

}  // namespace service
