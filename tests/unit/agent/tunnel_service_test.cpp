/*
 * Drives TunnelService against a service supervisor and checks the 1 or 0 that a connect or
 * disconnect completes with, together with the log text, console lines and debugger messages. The
 * fixture supplies the supervisor, settings, waiter and stub program; a test sets the stub's mode
 * or shortens the state-change limit before it connects. The log keeps growing within a test, so
 * exact comparisons of it depend on every earlier call.
 */
#include "agent/tunnel_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/agent_fixture.h"

namespace agent {
namespace {

using ::testing::HasSubstr;

class TunnelServiceTest : public test_support::AgentFixture {
 protected:
  // Opens a session of its own, so the answer comes from the supervisor and not from the tunnel
  // object. The && stops before session is used when Connect fails, and a failed connection counts
  // as "no service" too.
  bool ServiceExists() {
    std::unique_ptr<ServiceManagerSession> session;
    std::unique_ptr<Service> service;
    return services.Connect(session) == service_error::kSuccess &&
           session->Open(L"TRVPN", service) == service_error::kSuccess;
  }
  void WriteConfig() { std::ofstream(ConfigPath()) << "x"; }
};

TEST_F(TunnelServiceTest, ConnectWaitsUntilRunningAndDisconnectUntilGone) {
  WriteConfig();
  ASSERT_EQ(Connect(), 1);
  // This call writes "ServiceStatus = 4" to the log, which is why that line stands between start
  // and stop in the full text below.
  EXPECT_EQ(Tunnel()->ServiceStatus(), service_state::kRunning) << "up when connect completes";
  EXPECT_THAT(TakeConsoleLines(),
              ::testing::ElementsAre("dir : " + (program / "TRVPNCmd").string(), "start service"));
  EXPECT_EQ(Disconnect(), 1);
  EXPECT_EQ(waiter.pending(), 0u);
  EXPECT_FALSE(ServiceExists()) << "stopped and removed when disconnect returns";
  EXPECT_FALSE(std::filesystem::exists(ConfigPath()));
  EXPECT_EQ(LogText(),
            "tunnelConnectInstallServiceProc serviceName = TRVPN\n"
            "InstallServiceProc displayName = TRVPN\n"
            "InstallServiceProc exePath = \"" +
                (program / "TRVPNCmd").string() +
                "\" /service\n"
                "Start WaitService state = 4\n"
                "ServiceStatus = 4\n"
                "tunnelDisconnectStop WaitService state = 1\n");
}

TEST_F(TunnelServiceTest, DisconnectWithoutAServiceReports1060AndStillDeletesTheFile) {
  WriteConfig();
  const auto tunnel = Tunnel();
  EXPECT_EQ(Complete([&](auto done) { tunnel->tunnelDisconnect(std::move(done)); }), 0);
  EXPECT_FALSE(std::filesystem::exists(ConfigPath()));
  // Both errors appear because a failed stop does not end the disconnect: it goes on to the
  // uninstall and the file deletion, and still completes with 0.
  EXPECT_EQ(LogText(),
            "tunnelDisconnectStop OpenSCManger error =1060\nUninstall OpenService error = 1060\n");
  EXPECT_THAT(debugger.messages,
              ::testing::ElementsAre(L"Stop OpenSCManager : 1060", L"Stop OpenService : 1060"));
  // Asked only after the exact log comparison, since the call adds a line of its own.
  EXPECT_EQ(tunnel->ServiceStatus(), service_state::kStopped);
  EXPECT_THAT(LogText(), ::testing::EndsWith("ServiceStatus last = 1\n"));
}

TEST_F(TunnelServiceTest, ConnectReusesAStoppedServiceOfThatName) {
  // Installed but not started, so connect finds a stopped service under the name it wants to
  // create.
  ASSERT_EQ(Tunnel()->InstallServiceProc(L"TRVPN", L"TRVPN",
                                         L"\"" + (program / "TRVPNCmd").wstring() + L"\" /service"),
            1);
  TakeConsoleLines();
  EXPECT_EQ(Connect(), 1);
  EXPECT_THAT(TakeConsoleLines(), ::testing::Contains("CreateService, already exist!"));
  EXPECT_THAT(LogText(), HasSubstr("CreateService, already exist!\n"));
  Disconnect();
}

TEST_F(TunnelServiceTest, AStartThatNeverRunsFailsAndLeavesNoService) {
  settings.stateChangeTimeout = std::chrono::milliseconds(300);
  for (const std::string mode : {"never", "exit"}) {
    SetStubMode(mode);
    EXPECT_EQ(Connect(), 0) << mode;
    EXPECT_FALSE(ServiceExists()) << mode;
    // Woken by the program's reports, its end and the time limit, never by a poll.
    EXPECT_LT(turns, 15u) << mode;
  }
  // Both modes write to one log: one wait ended in state 2, start pending, the other in state 1,
  // stopped.
  EXPECT_THAT(LogText(), HasSubstr("Start WaitService state = 2\n"));
  EXPECT_THAT(LogText(), HasSubstr("Start WaitService state = 1\n"));
  EXPECT_EQ(debugger.Count(L"Start WaitService : 2"), 1);
}

TEST_F(TunnelServiceTest, AServiceThatWillNotStopKeepsTheTunnelUpAndBlocksAReconnect) {
  settings.stateChangeTimeout = std::chrono::milliseconds(300);
  SetStubMode("stubborn");
  ASSERT_EQ(Connect(), 1);
  EXPECT_EQ(Disconnect(), 0) << "still running";
  // State 3 is stop pending: the stop was accepted, but the 300 ms ran out before the service
  // ended.
  EXPECT_THAT(LogText(), HasSubstr("Stop WaitService state = 3\n"));

  TakeConsoleLines();
  EXPECT_EQ(Connect(), 0);
  // Error 1072 means the service is marked for deletion: its name stays taken while the old
  // program runs.
  EXPECT_THAT(LogText(), HasSubstr("CreateService error = 1072\n"));
  EXPECT_THAT(TakeConsoleLines(), ::testing::Contains("CreateService error = 1072"));
}

TEST_F(TunnelServiceTest, AnUnavailableServiceManagerIsReported) {
  // A plain file stands where the supervisor is given a folder, so opening the service manager
  // fails with error 5.
  const auto blocked = home / "not-a-folder";
  std::ofstream(blocked) << "file";
  posix::ServiceSupervisor unavailable(blocked);
  const auto tunnel = std::make_shared<TunnelService>(unavailable, waiter, settings, out);
  EXPECT_EQ(tunnel->ServiceStatus(), service_state::kStopped);
  EXPECT_EQ(Complete([&](auto done) { tunnel->tunnelConnect(std::move(done)); }), 0);
  EXPECT_THAT(LogText(), HasSubstr("ServiceStatus OpenSCManager error = 5\n"));
  EXPECT_THAT(LogText(), HasSubstr("OpenSCManager error = 5\n"));
  EXPECT_THAT(TakeConsoleLines(), ::testing::Contains("OpenSCManager error = 5"));
}

}  // namespace
}  // namespace agent
