#pragma once

#include <initializer_list>
#include <ostream>
#include <streambuf>
#include <vector>

namespace service::posix {

// The service's output as the journal reads it. Under systemd (which sets JOURNAL_STREAM) each
// line begins with its priority, "<7>" for debug and "<6>" for info, which systemd takes off
// and keeps as the line's priority. Elsewhere (a terminal, the tests, the demo) lines stay plain
// and debug lines are left out unless asked for. While it lives it is the stream's buffer.
class JournalStream final : public std::streambuf {
 public:
  enum class Level { kDebug = 7, kInfo = 6 };

  JournalStream(std::ostream& stream, bool journal, bool showDebug);
  ~JournalStream() override;
  JournalStream(const JournalStream&) = delete;
  JournalStream& operator=(const JournalStream&) = delete;

  // Lines begun while it lives have `level` in every stream given.
  class Scope {
   public:
    Scope(std::initializer_list<JournalStream*> streams, Level level);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    std::vector<JournalStream*> streams_;
  };

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  std::ostream& stream_;
  std::streambuf* target_;
  bool journal_;
  bool showDebug_;
  Level level_ = Level::kInfo;
  bool lineStart_ = true;
  bool dropping_ = false;
};

}  // namespace service::posix
