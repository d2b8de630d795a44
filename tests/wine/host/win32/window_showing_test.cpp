// ostrevan.exe with the show recorder linked in (show_recorder.cpp), started as a user starts
// it: its main window is made with the visible style, yet the first time it appears is when the
// UI shows it, already without a system frame and at the size the UI set.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "agent/win32/unique_handle.h"
#include "host/win32/win32_window.h"
#include "support/record_folder.h"
#include "support/temp_folder.h"

namespace host::win32 {
namespace {

using ::testing::ElementsAre;

TEST(WindowShowingTest, TheMainWindowFirstAppearsFramelessAtTheSizeTheUiSet) {
  wine_test::RecordFolder record;
  const wine_test::TempFolder current;
  const std::wstring path = (wine_test::ProgramFolder() / L"ostrevan_show_test.exe").wstring();
  std::wstring commandLine = L"\"" + path + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, current.path().c_str(), &startup, &info))
      << ::GetLastError();
  const agent::win32::UniqueKernelHandle process(info.hProcess);
  ::CloseHandle(info.hThread);

  // Up to 60 s for the program to start and show its window: a bound for a hung start.
  bool shown = false;
  for (int i = 0; i < 1200 && !shown; ++i) {
    const HWND window = ::FindWindowW(kWindowClassName, nullptr);
    shown = window != nullptr && ::IsWindowVisible(window);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::TerminateProcess(process.get(), 0);
  ::WaitForSingleObject(process.get(), 10000);
  ASSERT_TRUE(shown);

  // At 96 DPI the UI's 400 x 600 logical pixels are as many physical ones.
  EXPECT_THAT(record.Lines(L"shown"), ElementsAre("TARVONETH_HOST_WINDOW framed=no size=400x600"));
}

}  // namespace
}  // namespace host::win32
