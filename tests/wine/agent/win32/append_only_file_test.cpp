/*
 * Checks the dated log files on a real file system: their names, their UTF-16LE content, and that
 * writers and a reader can hold one file together. Two logs opened for the same day share a file,
 * while another day gets its own. The last test follows the log that a TunnelService opens for
 * itself.
 */
#include "agent/append_only_file.h"

#include <gtest/gtest.h>

#include "agent/agent_log.h"
#include "agent/local_time.h"
#include "agent/tunnel_service.h"
#include "agent/win32/loop_state_waiter.h"
#include "agent/win32/scm_service_manager.h"
#include "agent/win32/unique_handle.h"
#include "support/temp_folder.h"

namespace agent {
namespace {

using wine_test::ReadBytes;
using wine_test::ReadUtf16Le;

// std::tm counts years from 1900 and months from 0, so 2024-03-07 becomes 124, 2, 7. Noon keeps
// the date clear of midnight, and -1 leaves the question of summer time to mktime.
std::chrono::system_clock::time_point LocalNoonOf(int year, int month, int day) {
  std::tm date{};
  date.tm_year = year - 1900;
  date.tm_mon = month - 1;
  date.tm_mday = day;
  date.tm_hour = 12;
  date.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&date));
}

TEST(AgentLog, AppendsToTheDaysFileWhileOthersReadAndWriteIt) {
  const wine_test::TempFolder folder;
  const auto day = LocalNoonOf(2024, 3, 7);
  AgentLog first(folder.path(), day);
  EXPECT_EQ(first.path(), folder / L"2024_03_07.log");
  ASSERT_TRUE(first.Print(L"tunnelConnect"));

  // A reader that lets others read and write, as an editor does, and a second holder.
  const win32::UniqueFileHandle reader(
      ::CreateFileW(first.path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(reader);
  AgentLog second(folder.path(), day);
  // The two logs write in turn through separate handles; if either kept a position of its own
  // instead of appending, it would overwrite the other's lines.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(first.Print(L"first {}\n", i));
    ASSERT_TRUE(second.Print(L"second {}\n", i));
  }
  // Print adds no line break, so "first 0" follows directly on "tunnelConnect".
  std::wstring expected = L"tunnelConnect";
  for (int i = 0; i < 20; ++i) {
    expected += L"first " + std::to_wstring(i) + L"\nsecond " + std::to_wstring(i) + L"\n";
  }
  EXPECT_EQ(ReadUtf16Le(first.path()), expected);
  // The text starts with "t", stored as 0x74 0x00; a byte-order mark would put 0xFE here.
  EXPECT_EQ(ReadBytes(first.path()).at(1), 0) << "no byte-order mark";

  AgentLog nextDay(folder.path(), LocalNoonOf(2024, 3, 8));
  nextDay.Print(L"tunnelDisconnect");
  EXPECT_EQ(ReadUtf16Le(folder / L"2024_03_08.log"), L"tunnelDisconnect");
}

TEST(AgentLog, ALogThatCannotOpenDropsMessagesSilently) {
  const wine_test::TempFolder folder;
  // The folder "missing" does not exist, so the file cannot be made.
  AgentLog nowhere(folder / L"missing", LocalNoonOf(2024, 3, 7));
  EXPECT_FALSE(nowhere.Print(L"dropped\n"));
}

TEST(AgentLog, TheTunnelsLogLandsInTheCurrentDirectory) {
  const wine_test::TempFolder program;
  const wine_test::TempFolder current;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(current.path());
  {
    win32::ScmServiceManager services;
    std::ostringstream console;
    auto debugger = CreateDebugOutput();
    Diagnostics out(console, *debugger);
    win32::LoopStateWaiter waiter;
    // The program folder differs from the current directory, so the checks can tell which one the
    // log went to.
    TunnelService tunnel(services, waiter, TunnelSettings{program.path(), {}}, out);
    EXPECT_EQ(tunnel.log().path().parent_path(), current.path());
  }
  // The current directory belongs to the whole process, and Windows does not remove a folder while
  // it is one, so it is put back before `current` is cleaned up.
  std::filesystem::current_path(before);
  const auto name = AgentLog::FileName(LocalTime(std::chrono::system_clock::now()));
  EXPECT_TRUE(std::filesystem::exists(current / name)) << "made with the TunnelService";
  EXPECT_FALSE(std::filesystem::exists(program / name));
}

}  // namespace
}  // namespace agent
