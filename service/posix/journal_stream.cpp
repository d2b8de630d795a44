/*
 * Stands between an ostream and its real buffer, gathering characters into lines so that each can
 * be given a priority, stripped of one or left out. No put area is set, so characters arrive
 * through overflow, and a line break sends the line on.
 */
#include "service/posix/journal_stream.h"

namespace service::posix {
namespace {

// The level a line names itself with a leading "<0>" … "<7>", or -1.
int OwnLevel(const std::string& line) {
  if (line.size() >= 3 && line[0] == '<' && line[1] >= '0' && line[1] <= '7' && line[2] == '>') {
    return line[1] - '0';
  }
  return -1;
}

}  // namespace

JournalStream::JournalStream(std::ostream& stream, bool journal, bool showDebug)
    : stream_(stream), target_(stream.rdbuf()), journal_(journal), showDebug_(showDebug) {
  stream_.rdbuf(this);
}

JournalStream::~JournalStream() {
  // The unfinished last line must go out before the flush, and the stream gets its old buffer back
  // last.
  WriteLine();
  target_->pubsync();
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
  // An eof argument carries no character; not_eof reports success, as eof would mean failure.
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return traits_type::not_eof(c);
  }
  // Fixed at the first character, so a Scope that starts or ends midway does not change the line.
  if (line_.empty()) {
    lineLevel_ = level_;
  }
  line_.push_back(traits_type::to_char_type(c));
  if (traits_type::to_char_type(c) == '\n') {
    WriteLine();
  }
  return c;
}

int JournalStream::sync() {
  // Only the target is flushed; a line still being gathered stays in `line_`.
  return target_->pubsync();
}

void JournalStream::WriteLine() {
  if (line_.empty()) {
    return;
  }
  const int own = OwnLevel(line_);
  const int level = own >= 0 ? own : static_cast<int>(lineLevel_);
  std::string_view text = line_;
  if (!journal_ && own >= 0) {
    text.remove_prefix(3);
  }
  // Outside the journal, "<7>x" is left out unless debug is shown, and then appears as "x".
  if (journal_ || level != static_cast<int>(Level::kDebug) || showDebug_) {
    if (journal_ && own < 0) {
      const std::string prefix = LevelPrefix(lineLevel_);
      target_->sputn(prefix.data(), static_cast<std::streamsize>(prefix.size()));
    }
    target_->sputn(text.data(), static_cast<std::streamsize>(text.size()));
  }
  line_.clear();
}

}  // namespace service::posix
