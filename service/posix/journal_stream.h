#pragma once

#include <initializer_list>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "service/service_log.h"

namespace service::posix {

// The service's output as the journal reads it. Under systemd (which sets JOURNAL_STREAM) each
// line begins with its priority ("<7>" debug, "<6>" info, "<3>" error), which systemd takes off
// and keeps as the line's priority. A line that comes with a priority of its own (ServiceLog's)
// keeps it; any other line (the agent's) gets the stream's level, info unless a Scope says
// otherwise. Elsewhere (a terminal, the tests, the demo) lines are written without the priority
// and debug lines are left out unless asked for. While it lives it is the stream's buffer.
class JournalStream final : public std::streambuf {
 public:
  using Level = LogLevel;

  JournalStream(std::ostream& stream, bool journal, bool showDebug);
  ~JournalStream() override;
  JournalStream(const JournalStream&) = delete;
  JournalStream& operator=(const JournalStream&) = delete;

  // Lines without a priority of their own begun while it lives have `level` in every stream
  // given.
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
  // Writes the line gathered so far (its line break included, when it has one).
  void WriteLine();

  std::ostream& stream_;
  std::streambuf* target_;
  bool journal_;
  bool showDebug_;
  Level level_ = Level::kInfo;
  // The level of the line being gathered, fixed by the level in force when it began.
  Level lineLevel_ = Level::kInfo;
  std::string line_;
};

}  // namespace service::posix
