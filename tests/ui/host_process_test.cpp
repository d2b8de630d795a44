// The host as a process, over a temporary program folder, lock and the test build of the service:
// a second start gives way and brings the running window forward, and neither start nor quit
// touches a tunnel the window did not bring up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include "contract/agent_contract.h"
#include "service/support/frame_client.h"
#include "service/support/service_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace channel = contract::agent_channel;

class HostProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory_symlink(fs::path(TARVONETH_PROGRAM_DIR) / "data", program / "data");
    ASSERT_TRUE(service.Start()) << service.Output();
  }

  void TearDown() override {
    for (QProcess* process : {&first, &second}) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(5000);
      }
    }
  }

  void Start(QProcess& process) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TARVONETH_TEST_PROGRAM", QString::fromStdString(program.path().string()));
    env.insert("TARVONETH_TEST_AGENT_SOCKET", QString::fromStdString(service.socket().string()));
    env.insert("TARVONETH_TEST_INSTANCE", QString::fromStdString((home / "instance").string()));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral(TARVONETH_TEST_HOST), {});
    ASSERT_TRUE(process.waitForStarted(5000));
  }

  test_support::TempDir home;
  test_support::TempDir program;
  test_support::ServiceProcess service;
  QProcess first;
  QProcess second;
};

TEST_F(HostProcess, ASecondStartGivesWayAndNeitherTouchesAnotherWindowsTunnel) {
  Start(first);
  QByteArray firstErrors;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        firstErrors += first.readAllStandardError();
        return firstErrors.contains("connected to the VPN service");
      },
      20000))
      << firstErrors.toStdString();

  // A tunnel that another window brought up.
  test_support::FrameClient other(service.socket());
  ASSERT_EQ(other.CallForInt(channel::method::kToggleTunnel), 1);

  Start(second);
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 1);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return first.readAllStandardOutput().contains("activated"); }, 5000))
      << "the running window was brought forward";

  first.terminate();  // SIGTERM: the same way out as closing the window
  ASSERT_TRUE(first.waitForFinished(20000));
  EXPECT_EQ(first.exitCode(), 0);
  EXPECT_TRUE(service.TunnelServiceExists()) << "neither window touched the tunnel";
  EXPECT_THAT(service.Output(), ::testing::Not(::testing::HasSubstr("may not")));
  EXPECT_EQ(other.CallForInt(channel::method::kRemoveTunnel), 0);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
