#pragma once

#include <ostream>
#include <sstream>
#include <string>

namespace service {

// How much a line of the service's own matters, as syslog and the journal number it.
enum class LogLevel { kError = 3, kWarning = 4, kNotice = 5, kInfo = 6, kDebug = 7 };

// The service's own log lines: each begins with its level in the journal's form ("<6>") and the
// service's name, "tarvonethd: ". The stream it writes to decides what the level becomes
// (posix/journal_stream.h: the journal keeps it as the line's priority, a terminal drops it
// and leaves debug lines out). The agent's lines on the same streams are not written here:
// their texts are fixed, and they take the level of the call that prints them.
class ServiceLog {
 public:
  explicit ServiceLog(std::ostream& sink) : sink_(sink) {}
  ServiceLog(const ServiceLog&) = delete;
  ServiceLog& operator=(const ServiceLog&) = delete;

  // One line, written whole when the statement that streams into it ends:
  // log.Info() << "listening on " << path;
  class Line {
   public:
    Line(std::ostream& sink, LogLevel level) : sink_(sink), level_(level) {}
    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    template <typename T>
    Line& operator<<(const T& value) {
      text_ << value;
      return *this;
    }

   private:
    std::ostream& sink_;
    LogLevel level_;
    std::ostringstream text_;
  };

  Line Error() { return Line(sink_, LogLevel::kError); }
  Line Warning() { return Line(sink_, LogLevel::kWarning); }
  Line Notice() { return Line(sink_, LogLevel::kNotice); }
  Line Info() { return Line(sink_, LogLevel::kInfo); }
  Line Debug() { return Line(sink_, LogLevel::kDebug); }

 private:
  std::ostream& sink_;
};

// The journal's prefix of a line at `level`: "<3>" … "<7>".
std::string LevelPrefix(LogLevel level);

}  // namespace service
