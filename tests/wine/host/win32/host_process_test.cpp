#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <thread>

#include "agent/win32/unique_handle.h"
#include "host/win32/win32_window.h"
#include "support/program_folder.h"
#include "support/temp_folder.h"

namespace host::win32 {
namespace {

using agent::win32::UniqueKernelHandle;
using agent::win32::UniqueServiceHandle;
using ::testing::HasSubstr;
using ::testing::Not;
using wine_test::ReadUtf16Le;

// Polls a condition for up to 30 s: a bound for a hung program, not a measure of speed.
template <typename Condition>
bool Eventually(Condition condition) {
  for (int i = 0; i < 600; ++i) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The host program in a program folder of its own, beside TRVPNCmd.exe and the stand-in for
// WireGuard's tunnel.dll, as the product lies beside them.
class HostProcessTest : public ::testing::Test {
 protected:
  HostProcessTest() {
    RemoveService();
    std::filesystem::copy_file(wine_test::ProgramFolder() / L"test_host.exe",
                               program / L"test_host.exe");
    wine_test::CopyTunnelPrograms(program.path());
  }
  ~HostProcessTest() override {
    for (auto& process : processes_) {
      ::TerminateProcess(process.get(), 99);
      ::WaitForSingleObject(process.get(), 10000);
    }
    RemoveService();
  }

  // Starts the host with `current` as its current directory.
  HANDLE Start(const wine_test::TempFolder& current) {
    const std::wstring path = (program / L"test_host.exe").wstring();
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          current.path().c_str(), &startup, &info)) {
      ADD_FAILURE() << "CreateProcessW: " << ::GetLastError();
      return nullptr;
    }
    ::CloseHandle(info.hThread);
    processes_.emplace_back(info.hProcess);
    return info.hProcess;
  }
  static DWORD ExitCode(HANDLE process) {
    if (::WaitForSingleObject(process, 30000) != WAIT_OBJECT_0) {
      return 0xDEAD;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    return code;
  }
  // The running host's main window, once its view is attached (the start is complete).
  static HWND MainWindowWhenReady() {
    HWND found = nullptr;
    Eventually([&] {
      found = ::FindWindowW(nullptr, kWindowTitle);
      return found != nullptr && ::GetWindow(found, GW_CHILD) != nullptr;
    });
    return found;
  }

  // A tunnel up: the service installed and running, and its configuration file.
  void StartTunnel() {
    wine_test::WriteTunnelConfiguration(program.path());
    const UniqueServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    const std::wstring commandLine = L"\"" + (program / L"TRVPNCmd.exe").wstring() + L"\" /service";
    const UniqueServiceHandle service(
        ::CreateServiceW(manager.get(), L"TRVPN", L"TRVPN", SERVICE_ALL_ACCESS,
                         SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                         commandLine.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(service) << ::GetLastError();
    ASSERT_TRUE(::StartServiceW(service.get(), 0, nullptr)) << ::GetLastError();
    ASSERT_TRUE(Eventually([] { return ServiceState() == SERVICE_RUNNING; }));
  }
  // The service's state, or 0 when it does not exist.
  static DWORD ServiceState() {
    const UniqueServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    const UniqueServiceHandle service(
        ::OpenServiceW(manager.get(), L"TRVPN", SERVICE_QUERY_STATUS));
    SERVICE_STATUS status{};
    if (!service || !::QueryServiceStatus(service.get(), &status)) {
      return 0;
    }
    return status.dwCurrentState;
  }
  static void RemoveService() {
    const UniqueServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    const UniqueServiceHandle service(::OpenServiceW(manager.get(), L"TRVPN", SERVICE_ALL_ACCESS));
    if (service) {
      SERVICE_STATUS status{};
      ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
      ::DeleteService(service.get());
    }
    Eventually([] { return ServiceState() == 0; });
  }
  static std::wstring LogOf(const wine_test::TempFolder& folder) {
    std::wstring text;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      text += ReadUtf16Le(entry.path());
    }
    return text;
  }

  wine_test::TempFolder program;
  wine_test::TempFolder firstFolder;
  wine_test::TempFolder secondFolder;

 private:
  std::vector<UniqueKernelHandle> processes_;
};

TEST_F(HostProcessTest, ASecondStartBringsTheFirstForwardLeavesItsTunnelAndExitsWith1) {
  StartTunnel();  // left by a crashed run
  const HANDLE first = Start(firstFolder);
  const HWND window = MainWindowWhenReady();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ServiceState(), 0u) << "the leftover service is removed at start";
  EXPECT_FALSE(std::filesystem::exists(program / L"conn.conf"));

  StartTunnel();  // the first instance's own tunnel
  struct Case {
    int userShows;
    bool iconic;
    bool zoomed;
  };
  // Minimized comes back restored, maximized stays maximized, hidden is shown again.
  for (const Case c : {Case{SW_MINIMIZE, false, false}, Case{SW_MAXIMIZE, false, true},
                       Case{SW_HIDE, false, false}}) {
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::ShowWindow(window, c.userShows);
    EXPECT_EQ(ExitCode(Start(secondFolder)), 1u) << c.userShows;
    EXPECT_TRUE(::IsWindowVisible(window)) << c.userShows;
    EXPECT_EQ(::IsIconic(window) != FALSE, c.iconic) << c.userShows;
    EXPECT_EQ(::IsZoomed(window) != FALSE, c.zoomed) << c.userShows;
    EXPECT_EQ(::GetForegroundWindow(), window) << c.userShows;
  }
  EXPECT_EQ(ServiceState(), static_cast<DWORD>(SERVICE_RUNNING)) << "the tunnel stays up";
  EXPECT_TRUE(std::filesystem::exists(program / L"conn.conf"));
  EXPECT_THAT(LogOf(secondFolder), Not(HasSubstr(L"tunnelDisconnect")));

  // Closing the window ends the first instance with 0 and takes its tunnel down.
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(ExitCode(first), 0u);
  EXPECT_EQ(ServiceState(), 0u);
  EXPECT_FALSE(std::filesystem::exists(program / L"conn.conf"));
  EXPECT_THAT(LogOf(firstFolder),
              ::testing::EndsWith(L"tunnelDisconnectStop WaitService state = 1\n"));
}

}  // namespace
}  // namespace host::win32
