// The service's lines as the journal reads them: a priority per line under systemd (the
// service's own lines bring theirs, the agent's take the call's), and debug lines left out of a
// plain terminal's output.
#include "service/posix/journal_stream.h"

#include <gtest/gtest.h>

#include <sstream>

#include "service/service_log.h"

namespace service::posix {
namespace {

// The service's own lines at several levels (one of them over two lines), and two lines the
// agent prints during a call anyone may make (at debug level).
std::string Written(bool journal, bool showDebug) {
  std::ostringstream out;
  {
    JournalStream stream(out, journal, showDebug);
    ServiceLog log(out);
    log.Info() << "listening on " << 7;
    {
      const JournalStream::Scope debug({&stream}, JournalStream::Level::kDebug);
      out << "deviceID load" << std::endl;
      out << "deviceID: 0b7c3a52\n";
      log.Error() << "cannot write: "
                  << "one\ntwo\n";
    }
    log.Debug() << "checking";
    out << "tunnel start\n";
    out << "unfinished";
  }
  out << "after\n";  // the stream's own buffer is back
  return out.str();
}

TEST(JournalStream, EachLineCarriesItsLevelForTheJournalAndDebugStaysOutOfATerminal) {
  EXPECT_EQ(Written(true, false),
            "<6>tarvonethd: listening on 7\n<7>deviceID load\n<7>deviceID: 0b7c3a52\n"
            "<3>tarvonethd: cannot write: one\n<3>two\n<7>tarvonethd: checking\n"
            "<6>tunnel start\n<6>unfinishedafter\n");
  EXPECT_EQ(Written(false, false),
            "tarvonethd: listening on 7\ntarvonethd: cannot write: one\ntwo\ntunnel start\n"
            "unfinishedafter\n");
  EXPECT_EQ(Written(false, true),
            "tarvonethd: listening on 7\ndeviceID load\ndeviceID: 0b7c3a52\n"
            "tarvonethd: cannot write: one\ntwo\ntarvonethd: checking\ntunnel start\n"
            "unfinishedafter\n");
}

}  // namespace
}  // namespace service::posix
