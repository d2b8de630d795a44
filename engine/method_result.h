#pragma once

#include <string>

#include "engine/binary_messenger.h"
#include "engine/encodable_value.h"

namespace engine {

// The one-shot answer to one method call. The first of Success, Error or NotImplemented is sent;
// any later answer is ignored. A result destroyed unanswered sends an "unanswered" error, so a
// caller is never left waiting.
class MethodResult {
 public:
  explicit MethodResult(BinaryReply reply);
  ~MethodResult();

  MethodResult(const MethodResult&) = delete;
  MethodResult& operator=(const MethodResult&) = delete;

  void Success(const EncodableValue& value = EncodableValue());
  void Error(const std::string& code, const std::string& message = {},
             const EncodableValue& details = EncodableValue());
  void NotImplemented();

  bool answered() const { return answered_; }

 private:
  void Answer(std::vector<std::uint8_t> bytes);

  BinaryReply reply_;
  bool answered_ = false;
};

}  // namespace engine
