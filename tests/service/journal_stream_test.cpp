// The service's lines as the journal reads them: a priority per line under systemd, and debug
// lines left out of a plain terminal's output.
#include "service/posix/journal_stream.h"

#include <gtest/gtest.h>

#include <sstream>

namespace service::posix {
namespace {

// One info line, then two lines of a call anyone may make (at debug level), then info again.
std::string Written(bool journal, bool showDebug) {
  std::ostringstream out;
  {
    JournalStream stream(out, journal, showDebug);
    out << "tarvonethd: listening\n";
    {
      const JournalStream::Scope debug({&stream}, JournalStream::Level::kDebug);
      out << "deviceID load" << std::endl;
      out << "deviceID: 0b7c3a52\n";
    }
    out << "tarvonethd: stopped\n";
  }
  out << "after\n";  // the stream's own buffer is back
  return out.str();
}

TEST(JournalStream, EachLineCarriesItsLevelForTheJournalAndDebugStaysOutOfATerminal) {
  EXPECT_EQ(Written(true, false),
            "<6>tarvonethd: listening\n<7>deviceID load\n<7>deviceID: 0b7c3a52\n"
            "<6>tarvonethd: stopped\nafter\n");
  EXPECT_EQ(Written(false, false), "tarvonethd: listening\ntarvonethd: stopped\nafter\n");
  EXPECT_EQ(Written(false, true),
            "tarvonethd: listening\ndeviceID load\ndeviceID: 0b7c3a52\ntarvonethd: stopped\n"
            "after\n");
}

}  // namespace
}  // namespace service::posix
