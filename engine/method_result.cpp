/*
 * Encodes an answer and hands it to the reply function at most once: the public answers and the
 * destructor test one shared flag, and Answer sets it.
 */
#include "engine/method_result.h"

#include <utility>

#include "engine/standard_method_codec.h"

namespace engine {

MethodResult::MethodResult(BinaryReply reply) : reply_(std::move(reply)) {}

MethodResult::~MethodResult() {
  if (!answered_) {
    Error("unanswered", "the method handler dropped its result without answering");
  }
}

void MethodResult::Success(const EncodableValue& value) {
  if (!answered_) {
    Answer(StandardMethodCodec::EncodeSuccessEnvelope(value));
  }
}

void MethodResult::Error(const std::string& code, const std::string& message,
                         const EncodableValue& details) {
  if (!answered_) {
    Answer(StandardMethodCodec::EncodeErrorEnvelope(code, message, details));
  }
}

void MethodResult::NotImplemented() {
  if (!answered_) {
    // An empty message stands for "not implemented"; the other answers send an encoded envelope.
    Answer({});
  }
}

void MethodResult::Answer(std::vector<std::uint8_t> bytes) {
  // Set before the reply runs, so an answer made from inside it is ignored.
  answered_ = true;
  if (reply_) {
    reply_(std::move(bytes));
  }
}

}  // namespace engine
