/*
 * Checks the agent's day log on real files in temporary folders: the name made from the local
 * date, the UTF-16LE bytes, the length limit, and the refusal to write to anything but a regular
 * file. Most tests hand the log a fixed time, print through it and read the file back. Print()
 * reports by its result whether the message was written.
 */
#include "agent/agent_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "agent/local_time.h"
#include "agent/wide_text.h"
#include "support/agent_fixture.h"
#include "support/temp_dir.h"

namespace agent {
namespace {

using test_support::ReadBytes;
using test_support::ReadUtf16Le;

// The tm structure counts years from 1900 and months from 0, so 2024, 3, 7 is stored as 124, 2, 7.
// Noon keeps the date well away from midnight, and -1 lets mktime work out whether summer time
// applies.
std::chrono::system_clock::time_point LocalNoonOf(int year, int month, int day) {
  std::tm date{};
  date.tm_year = year - 1900;
  date.tm_mon = month - 1;
  date.tm_mday = day;
  date.tm_hour = 12;
  date.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&date));
}

TEST(AgentLog, AppendsMessagesExactlyAsFormattedToTheDaysFile) {
  test_support::TempDir folder;
  {
    AgentLog log(folder.path(), LocalNoonOf(2024, 3, 7));
    EXPECT_EQ(log.path(), folder / "2024_03_07.log");
    EXPECT_TRUE(log.Print(L"tunnelConnect"));
    EXPECT_TRUE(log.Print(L"InstallServiceProc serviceName = {}\n", std::wstring(L"TRVPN")));
  }
  // The first log is gone by now, so this one opens an existing file and has to add to it, not
  // start it over.
  AgentLog again(folder.path(), LocalNoonOf(2024, 3, 7));
  again.Print(L"ServiceStatus = {}\n", 4);
  EXPECT_EQ(ReadUtf16Le(folder / "2024_03_07.log"),
            "tunnelConnectInstallServiceProc serviceName = TRVPN\nServiceStatus = 4\n");
  // The first two bytes are the letter t and a zero: little-endian text with no byte order mark.
  // The explicit length 2 keeps the zero in the expected string.
  EXPECT_EQ(ReadBytes(folder / "2024_03_07.log").substr(0, 2), std::string("t\0", 2));

  struct stat info {};
  ASSERT_EQ(::stat((folder / "2024_03_07.log").c_str(), &info), 0);
  // The mask also covers the set-id and sticky bits, so the mode has to be exactly read and write
  // for the owner.
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  // The next day starts a new file; an object made yesterday keeps writing to yesterday's.
  AgentLog nextDay(folder.path(), LocalNoonOf(2024, 3, 8));
  nextDay.Print(L"tunnelDisconnect");
  again.Print(L"late\n");
  EXPECT_EQ(ReadUtf16Le(folder / "2024_03_08.log"), "tunnelDisconnect");
  EXPECT_EQ(ReadUtf16Le(folder / "2024_03_07.log"),
            "tunnelConnectInstallServiceProc serviceName = TRVPN\nServiceStatus = 4\nlate\n");
}

TEST(AgentLog, CutsMessagesAt1023Characters) {
  test_support::TempDir folder;
  AgentLog log(folder.path());
  log.Print(L"{}", std::wstring(5000, L'x'));
  EXPECT_EQ(ReadUtf16Le(log.path()), std::string(1023, 'x'));
}

TEST(AgentLog, TwoHoldersInterleaveWholeMessages) {
  test_support::TempDir folder;
  AgentLog first(folder.path());
  AgentLog second(folder.path());
  // Both objects hold the same day's file. Strict alternation shows that each message lands at the
  // current end, not at a position remembered by its writer.
  for (int i = 0; i < 50; ++i) {
    first.Print(L"first {}\n", i);
    second.Print(L"second {}\n", i);
  }
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    expected += "first " + std::to_string(i) + "\nsecond " + std::to_string(i) + "\n";
  }
  EXPECT_EQ(ReadUtf16Le(first.path()), expected);
}

TEST(AgentLog, NeverWritesThroughALinkOrIntoAnythingButAFile) {
  test_support::TempDir folder;
  const auto now = std::chrono::system_clock::now();
  // The name comes from the same moment the logs below are given, so the link and the FIFO sit
  // exactly where they will open their file.
  const auto name = folder / Narrow(AgentLog::FileName(LocalTime(now)));

  const auto target = folder / "target";
  std::ofstream(target) << "untouched";
  std::filesystem::create_symlink(target, name);
  {
    AgentLog log(folder.path(), now);
    EXPECT_FALSE(log.Print(L"tunnelConnect"));
  }
  EXPECT_EQ(ReadBytes(target), "untouched");

  std::filesystem::remove(name);
  ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
  AgentLog fifo(folder.path(), now);  // must neither block nor write into the FIFO
  EXPECT_FALSE(fifo.Print(L"tunnelConnect"));

  AgentLog nowhere(folder / "missing", now);
  EXPECT_FALSE(nowhere.Print(L"silently dropped"));
}

}  // namespace
}  // namespace agent
