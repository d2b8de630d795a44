#include "service/posix/journal_stream.h"

#include <string>

namespace service::posix {

JournalStream::JournalStream(std::ostream& stream, bool journal, bool showDebug)
    : stream_(stream), target_(stream.rdbuf()), journal_(journal), showDebug_(showDebug) {
  stream_.rdbuf(this);
}

JournalStream::~JournalStream() {
  stream_.rdbuf(target_);
}

JournalStream::Scope::Scope(std::initializer_list<JournalStream*> streams, Level level)
    : streams_(streams) {
  for (JournalStream* stream : streams_) {
    stream->level_ = level;
  }
}

JournalStream::Scope::~Scope() {
  for (JournalStream* stream : streams_) {
    stream->level_ = Level::kInfo;
  }
}

JournalStream::int_type JournalStream::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return traits_type::not_eof(c);
  }
  if (lineStart_) {
    lineStart_ = false;
    dropping_ = level_ == Level::kDebug && !journal_ && !showDebug_;
    if (journal_) {
      const std::string prefix = "<" + std::to_string(static_cast<int>(level_)) + ">";
      target_->sputn(prefix.data(), static_cast<std::streamsize>(prefix.size()));
    }
  }
  if (traits_type::to_char_type(c) == '\n') {
    lineStart_ = true;
  }
  if (dropping_) {
    return c;
  }
  return target_->sputc(traits_type::to_char_type(c));
}

int JournalStream::sync() {
  return target_->pubsync();
}

}  // namespace service::posix
