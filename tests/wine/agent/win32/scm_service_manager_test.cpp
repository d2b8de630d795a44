#include "agent/win32/scm_service_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "agent/tunnel_service.h"
#include "agent/wide_text.h"
#include "agent/win32/loop_state_waiter.h"
#include "agent/win32/unique_handle.h"
#include "support/debugger_capture.h"
#include "support/program_folder.h"
#include "support/record_folder.h"
#include "support/temp_folder.h"

namespace agent::win32 {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using wine_test::ReadUtf16Le;
using wine_test::RunningUnderWine;

// The real service control manager of the prefix, with TRVPNCmd.exe and the stand-in for
// WireGuard's tunnel.dll copied into a program folder whose name holds a blank, and the log in a
// folder of its own.
class ScmServiceTest : public ::testing::Test {
 protected:
  ScmServiceTest() {
    RemoveLeftover();
    wine_test::CopyTunnelPrograms(program.path());
  }
  // The destructor body runs before the members are destroyed, so the service is stopped while its
  // program folder still exists. A running program's file cannot be deleted on Windows.
  ~ScmServiceTest() override { RemoveLeftover(); }

  std::filesystem::path Program() const { return program / L"TRVPNCmd.exe"; }
  // The quotes are needed because the folder name holds a blank; without them the path would be
  // split there when the service is started.
  std::wstring CommandLine() const { return L"\"" + Program().wstring() + L"\" /service"; }

  std::unique_ptr<ServiceManagerSession> Connect() {
    std::unique_ptr<ServiceManagerSession> session;
    EXPECT_EQ(services.Connect(session), service_error::kSuccess);
    return session;
  }
  // Returns the code of an attempt to open the service, kSuccess meaning that it exists. The
  // opened service is dropped on return, so the probe does not itself keep a service alive that is
  // marked for deletion.
  std::uint32_t OpenError() {
    std::unique_ptr<Service> service;
    return Connect()->Open(L"TRVPN", service);
  }
  // Installs the service as tunnelConnect does, without the SID type that Wine refuses.
  void Install() {
    std::unique_ptr<Service> service;
    ASSERT_EQ(Connect()->Create({L"TRVPN", L"TRVPN", CommandLine()}, service),
              service_error::kSuccess);
  }
  void WriteConfig() { wine_test::WriteTunnelConfiguration(program.path()); }
  std::wstring LogText() { return ReadUtf16Le(tunnel->log().path()); }
  // Returns the lines written since the last call: the stream is emptied after reading, so a later
  // check sees only newer output.
  std::vector<std::string> TakeConsoleLines() {
    std::vector<std::string> lines;
    std::istringstream in(console.str());
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    console.str("");
    return lines;
  }

  // A failed test may leave the service running: stop it and wait until it is gone.
  void RemoveLeftover() {
    const UniqueServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    const UniqueServiceHandle service(::OpenServiceW(manager.get(), L"TRVPN", SERVICE_ALL_ACCESS));
    // No service, or no access to it, means there is nothing to wait for.
    if (!service) {
      return;
    }
    // The stop request returns before the service has stopped, and deletion only marks it. The
    // manager drops the entry once the service is stopped and its last handle is closed, so the
    // open handle can still be polled below. The results are ignored because a service that is
    // already stopped refuses the stop.
    SERVICE_STATUS status{};
    ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
    ::DeleteService(service.get());
    // At most 200 polls of 25 ms, so about 5 s, after which a hung service no longer holds up the
    // test run.
    for (int i = 0; i < 200 && ::QueryServiceStatus(service.get(), &status) &&
                    status.dwCurrentState != SERVICE_STOPPED;
         ++i) {
      ::Sleep(25);
    }
  }

  // Members are built from top to bottom. The diagnostics need the console and debug output, the
  // settings need both folder paths, and the tunnel service is made from all of these, so it must
  // stay last.
  wine_test::DebuggerCapture debugger;
  wine_test::RecordFolder record;
  wine_test::TempFolder program;
  wine_test::TempFolder logs;
  ScmServiceManager services;
  std::unique_ptr<DebugOutput> debugOutput = CreateDebugOutput();
  std::ostringstream console;
  Diagnostics out{console, *debugOutput};
  TunnelSettings settings{program.path(), logs.path()};
  win32::LoopStateWaiter waiter;
  std::shared_ptr<TunnelService> tunnel =
      std::make_shared<TunnelService>(services, waiter, settings, out);

  // Each sequence run to its end: its waits are run by the thread's timers.
  std::int32_t TunnelConnect() {
    // The callback passes 1 or 0, so a result of -1 shows that it was never called.
    std::int32_t result = -1;
    tunnel->tunnelConnect([&result](std::int32_t value) { result = value; });
    // The callback writes to a local variable by reference, so the sequence has to finish before
    // this function returns.
    waiter.Drain();
    return result;
  }
  std::int32_t TunnelDisconnect() {
    std::int32_t result = -1;
    tunnel->tunnelDisconnect([&result](std::int32_t value) { result = value; });
    waiter.Drain();
    return result;
  }
};

TEST_F(ScmServiceTest, ConnectInstallsTheServiceWhetherOrNotTheSystemHasServiceSids) {
  WriteConfig();
  const std::int32_t connected = TunnelConnect();
  const std::wstring installLines =
      L"tunnelConnectInstallServiceProc serviceName = TRVPN\n"
      L"InstallServiceProc displayName = TRVPN\n"
      L"InstallServiceProc exePath = " +
      CommandLine() + L"\n";
  // Wine has no SID-type configuration (ChangeServiceConfig2W fails with 124, as a system
  // without per-service SIDs would): the service is installed and runs all the same.
  EXPECT_EQ(connected, 1);
  // Only the start of the log is compared, since the connect goes on to log its later steps.
  EXPECT_THAT(LogText(), ::testing::StartsWith(installLines));
  EXPECT_EQ(TunnelDisconnect(), 1);
}

TEST_F(ScmServiceTest, TheServiceIsRegisteredAsAnOnDemandOwnProcessServiceOfTheSystem) {
  Install();
  const UniqueServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  const UniqueServiceHandle service(::OpenServiceW(manager.get(), L"TRVPN", SERVICE_QUERY_CONFIG));
  ASSERT_TRUE(service);
  // The first query has no buffer and fails by design, but it stores the number of bytes needed in
  // size.
  DWORD size = 0;
  ::QueryServiceConfigW(service.get(), nullptr, 0, &size);
  // The buffer holds the structure and also the strings its pointers refer to, so it must outlive
  // every use of config.
  std::vector<std::uint8_t> buffer(size);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  ASSERT_TRUE(::QueryServiceConfigW(service.get(), config, size, &size));
  EXPECT_EQ(config->dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
  EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_DEMAND_START));
  EXPECT_EQ(config->dwErrorControl, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
  EXPECT_EQ(std::wstring(config->lpBinaryPathName), CommandLine());
  EXPECT_EQ(std::wstring(config->lpDisplayName), L"TRVPN");
  EXPECT_EQ(std::wstring(config->lpServiceStartName), L"LocalSystem");
  if (!RunningUnderWine()) {  // Wine keeps no dependencies
    // The dependencies are a list of null-terminated names closed by one more null: 4 characters
    // for Nsi, 6 for TcpIp and the literal's own terminator make 11. Without the explicit length
    // the string would end after Nsi.
    EXPECT_EQ(std::wstring(config->lpDependencies, 11), std::wstring(L"Nsi\0TcpIp\0", 11));
  }
}

TEST_F(ScmServiceTest, ConnectStartsAnInstalledServiceAndDisconnectRemovesIt) {
  Install();
  WriteConfig();
  ASSERT_EQ(TunnelConnect(), 1);
  // Install() goes past TunnelService and prints nothing here, so these lines come from the
  // connect alone. An existing service is not an error for it: it goes on to the start.
  EXPECT_THAT(TakeConsoleLines(), ElementsAre("dir : " + Narrow(Program().wstring()),
                                              "CreateService, already exist!", "start service"));
  EXPECT_EQ(tunnel->ServiceStatus(), service_state::kRunning);
  // The service program got exactly the registered command line, blanks in the path and all,
  // and handed the tunnel library the full path of the configuration beside it.
  EXPECT_THAT(
      record.Lines(L"tunnel_service"),
      ElementsAre("command line: " + Narrow(CommandLine()),
                  "configuration: " + Narrow((program / L"conn.conf").wstring()), "running"));
  {
    // The scope closes this handle before the disconnect. Left open, it would keep the deleted
    // service in place and OpenError() would not report kDoesNotExist.
    std::unique_ptr<Service> service;
    ASSERT_EQ(Connect()->Open(L"TRVPN", service, ServiceManagerSession::Access::kStart),
              service_error::kSuccess);
    EXPECT_EQ(service->Start(), service_error::kAlreadyRunning);
  }
  EXPECT_EQ(TunnelConnect(), 1) << "already running counts as started";

  EXPECT_EQ(TunnelDisconnect(), 1);
  EXPECT_EQ(OpenError(), service_error::kDoesNotExist);
  EXPECT_FALSE(std::filesystem::exists(program / L"conn.conf"));
  EXPECT_EQ(tunnel->ServiceStatus(), service_state::kStopped);
  // State 4 is SERVICE_RUNNING and state 1 is SERVICE_STOPPED. The ServiceStatus lines are written
  // by the two ServiceStatus() calls above, so moving those calls changes the expected text.
  EXPECT_THAT(LogText(), HasSubstr(L"CreateService, already exist!\nStart WaitService state = 4\n"
                                   L"ServiceStatus = 4\n"));
  EXPECT_THAT(LogText(), ::testing::EndsWith(L"tunnelDisconnectStop WaitService state = 1\n"
                                             L"ServiceStatus last = 1\n"));
}

TEST_F(ScmServiceTest, WithoutAConfigurationTheTunnelLibraryRefusesAndNoServiceIsLeft) {
  // No configuration was written. The service is installed and started, its library gives up, and
  // the connect removes the service again before it reports 0.
  EXPECT_EQ(TunnelConnect(), 0);
  EXPECT_THAT(record.Lines(L"tunnel_service"),
              ::testing::Contains("refused: the configuration cannot be read"));
  EXPECT_EQ(OpenError(), service_error::kDoesNotExist);
}

TEST_F(ScmServiceTest, OurTunnelLibraryRunsNoTunnelAndTheConnectFails) {
  // What the build puts beside the program when WireGuard's library is not given.
  std::filesystem::copy_file(wine_test::ProductFolder() / L"tunnel.dll", program / L"tunnel.dll",
                             std::filesystem::copy_options::overwrite_existing);
  // With a readable configuration in place, the failure can only come from the replaced library
  // and not from the case tested above.
  WriteConfig();
  EXPECT_EQ(TunnelConnect(), 0);
  EXPECT_TRUE(record.Lines(L"tunnel_service").empty()) << "the stand-in is not there";
  EXPECT_EQ(OpenError(), service_error::kDoesNotExist) << "nothing is left";
}

TEST_F(ScmServiceTest, DisconnectWithoutAServiceReports1060AndStillDeletesTheFile) {
  WriteConfig();
  EXPECT_EQ(TunnelDisconnect(), 0);
  EXPECT_FALSE(std::filesystem::exists(program / L"conn.conf"));
  // 1060 is ERROR_SERVICE_DOES_NOT_EXIST. The stop step and the uninstall step each fail to open
  // the service and each log it, and the text is compared exactly, spelling and spacing included.
  EXPECT_EQ(LogText(),
            L"tunnelDisconnectStop OpenSCManger error =1060\nUninstall OpenService error = 1060\n");
  EXPECT_THAT(debugger.messages(),
              ElementsAre(L"Stop OpenSCManager : 1060", L"Stop OpenService : 1060"));
}

TEST_F(ScmServiceTest, AServiceMarkedForDeletionBlocksANewInstallWith1072) {
  Install();
  {
    // An open handle keeps a deleted service in place, marked for deletion.
    std::unique_ptr<Service> held;
    ASSERT_EQ(Connect()->Open(L"TRVPN", held), service_error::kSuccess);
    // The uninstall counts as done once the service is marked, although the held handle keeps it
    // listed. From here both a new install and a second uninstall get 1072,
    // ERROR_SERVICE_MARKED_FOR_DELETE.
    EXPECT_EQ(tunnel->UninstallService(L"TRVPN"), 1);
    EXPECT_EQ(tunnel->InstallServiceProc(L"TRVPN", L"TRVPN", CommandLine()), 0);
    EXPECT_THAT(LogText(), HasSubstr(L"CreateService error = 1072\n"));
    EXPECT_THAT(TakeConsoleLines(), ::testing::Contains("CreateService error = 1072"));
    EXPECT_EQ(tunnel->UninstallService(L"TRVPN"), 0);
    EXPECT_THAT(LogText(), HasSubstr(L"Uninstall DeleteService error = 1072\n"));
    EXPECT_THAT(debugger.messages(), ::testing::Contains(L"Stop DeleteService : 1072"));
  }
  EXPECT_EQ(OpenError(), service_error::kDoesNotExist) << "gone with the last handle";
}

TEST_F(ScmServiceTest, StopAsksAndReturnsAndStatusOfAMissingServiceIsStopped) {
  Install();
  EXPECT_EQ(tunnel->StopService(L"TRVPN"), 1) << "a stopped service needs no stop";
  {
    std::unique_ptr<Service> service;
    ASSERT_EQ(Connect()->Open(L"TRVPN", service), service_error::kSuccess);
    // The manager layer reports the refused stop as kNotActive, whereas StopService() above turns
    // the same situation into a success.
    EXPECT_EQ(service->ControlStop(), service_error::kNotActive);
  }
  EXPECT_EQ(tunnel->UninstallService(L"TRVPN"), 1);
  EXPECT_EQ(tunnel->ServiceStatus(), service_state::kStopped);
  // The status query wrote the only line: stopping an idle service and uninstalling it log nothing
  // when they succeed.
  EXPECT_EQ(LogText(), L"ServiceStatus last = 1\n");
}

}  // namespace
}  // namespace agent::win32
