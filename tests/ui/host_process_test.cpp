// The host as a process, over temporary folders and a stub tunnel service program: a second
// start gives way without harming the running tunnel, and quitting takes the tunnel down.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <fstream>
#include <sstream>

#include "agent/posix/service_supervisor.h"
#include "agent/tunnel_service.h"
#include "support/recording_debug_output.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class HostProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path build = TARVONETH_PROGRAM_DIR;
    fs::create_directory_symlink(build / "data", program / "data");
    fs::create_symlink(build / "stub_service", program / "TRVPNCmd");
    std::ofstream(program / "stub_mode") << "run\n";
  }

  void TearDown() override {
    for (QProcess* process : {&first, &second}) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(5000);
      }
    }
    // A stub left running by a failed test ends with it.
    agent::TunnelSettings quick = settings;
    quick.stateChangeTimeout = std::chrono::milliseconds(500);
    agent::TunnelService(services, quick, out).tunnelDisconnect();
  }

  void Start(QProcess& process) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TARVONETH_TEST_PROGRAM", QString::fromStdString(program.path().string()));
    env.insert("TARVONETH_TEST_KEY_STORE", QString::fromStdString((home / "keys").string()));
    env.insert("TARVONETH_TEST_SERVICES", QString::fromStdString(state.path().string()));
    env.insert("TARVONETH_TEST_LOGS", QString::fromStdString(logs.path().string()));
    env.insert("TARVONETH_TEST_INSTANCE", QString::fromStdString((home / "instance").string()));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral(TARVONETH_TEST_HOST), {});
    ASSERT_TRUE(process.waitForStarted(5000));
  }

  std::string Log() const {
    std::string text;
    for (const auto& entry : fs::directory_iterator(logs.path())) {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), {});
      for (std::size_t i = 0; i < bytes.size(); i += 2) {
        text += bytes[i];
      }
    }
    return text;
  }

  bool ServiceExists() {
    std::unique_ptr<agent::ServiceManagerSession> session;
    std::unique_ptr<agent::Service> service;
    return services.Connect(session) == 0 && session->Open(L"TRVPN", service) == 0;
  }

  test_support::TempDir home;
  test_support::TempDir program;
  test_support::TempDir state;
  test_support::TempDir logs;
  agent::posix::ServiceSupervisor services{state.path()};
  std::ostringstream console;
  test_support::RecordingDebugOutput debugger;
  agent::Diagnostics out{console, debugger};
  agent::TunnelSettings settings{program.path(), logs.path()};
  QProcess first;
  QProcess second;
};

TEST_F(HostProcess, ASecondStartGivesWayAndQuittingTakesTheTunnelDown) {
  Start(first);
  // Once running, the first instance clears whatever a crashed run could have left.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return Log().find("Uninstall OpenService error = 1060\n") != std::string::npos; },
      10000))
      << Log();

  // A tunnel comes up, as a connect would bring it.
  std::ofstream(program / "conn.conf") << "configuration";
  ASSERT_EQ(agent::TunnelService(services, settings, out).tunnelConnect(), 1);
  const std::string logBefore = Log();

  Start(second);
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 1);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return first.readAllStandardOutput().contains("activated"); }, 5000))
      << "the running window was brought forward";
  EXPECT_TRUE(ServiceExists()) << "the running tunnel stays up";
  EXPECT_EQ(agent::TunnelService(services, settings, out).ServiceStatus(), 4u);
  EXPECT_TRUE(fs::exists(program / "conn.conf"));
  EXPECT_THAT(Log().substr(logBefore.size()),
              ::testing::Not(::testing::HasSubstr("tunnelDisconnect")))
      << "the second start ran no disconnect";

  first.terminate();  // SIGTERM: the same way out as closing the window
  ASSERT_TRUE(first.waitForFinished(20000));
  EXPECT_EQ(first.exitCode(), 0);
  EXPECT_FALSE(ServiceExists()) << "quitting stopped and removed the service";
  EXPECT_FALSE(fs::exists(program / "conn.conf"));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
