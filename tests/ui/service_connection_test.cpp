// The window's end of the agent channel against the real service (its test build over
// temporary folders): calls cross the socket, the loss of the service is told at once and its
// return noticed without polling (also behind a socket that systemd holds), and quitting takes
// down the window's own tunnel only.
#include "host/posix/service_connection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocalServer>
#include <QTest>
#include <optional>

#include "contract/agent_contract.h"
#include "contract/service_status_contract.h"
#include "engine/method_channel.h"
#include "engine/qt/qt_task_runner.h"
#include "engine/queued_messenger.h"
#include "service/support/frame_client.h"
#include "service/support/service_process.h"

namespace {

namespace channel = contract::agent_channel;
using engine::MethodResponse;

class ServiceConnectionTest : public ::testing::Test {
 protected:
  ServiceConnectionTest() {
    // The app's side of the service-status channel: what it is told, in order (a bool
    // argument after the method's name).
    engine::MethodChannel(messenger, contract::service_status::kName)
        .SetMethodCallHandler(
            [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult>) {
              const bool* flag = call.argument.GetIf<bool>();
              told.push_back(call.method + (flag ? (*flag ? " yes" : " no") : ""));
            });
  }

  // A call as the app makes it, awaited in Qt's loop.
  MethodResponse Call(const std::string& method, engine::EncodableValue argument = {}) {
    std::optional<MethodResponse> response;
    engine::MethodChannel(messenger, channel::kName)
        .InvokeMethod(method, std::move(argument),
                      [&response](MethodResponse r) { response = std::move(r); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return response.has_value(); }, 30000)) << method;
    return response.value_or(MethodResponse::Error("none", "no answer"));
  }

  std::optional<std::int32_t> CallForInt(const std::string& method,
                                         engine::EncodableValue argument = {}) {
    const MethodResponse response = Call(method, std::move(argument));
    const auto* value = response.value.GetIf<std::int32_t>();
    return value ? std::optional<std::int32_t>(*value) : std::nullopt;
  }

  void BringUp() {
    const engine::EncodableValue grant =
        engine::EncodableMap{{channel::arg::kPrivateIp, "10.7.0.2"},
                             {channel::arg::kServerInfo,
                              R"({"public_ip":"203.0.113.7","dns":"1.1.1.1","port":51820,)"
                              R"("public_key":"xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg="})"}};
    ASSERT_EQ(CallForInt(channel::method::kModifyTunnel, grant), 1);
    ASSERT_EQ(CallForInt(channel::method::kToggleTunnel), 1);
  }

  bool Told(const std::vector<std::string>& expected) {
    return QTest::qWaitFor([&] { return told == expected; }, 20000);
  }

  test_support::ServiceProcess service;
  QObject context;
  engine::qt::QtTaskRunner runner{&context};
  engine::QueuedMessenger messenger{runner};
  host::ServiceConnection connection{service.socket(), messenger};
  std::vector<std::string> told;
};

TEST_F(ServiceConnectionTest, TheServiceGoingAndComingBackIsToldAtOnce) {
  ASSERT_TRUE(service.Start()) << service.Output();
  connection.Start();
  ASSERT_TRUE(Told({"serviceBack"}));
  EXPECT_EQ(Call(channel::method::kGetLastServerInfo).value, engine::EncodableValue(""));
  BringUp();
  EXPECT_TRUE(connection.ownsTunnel());
  ASSERT_TRUE(Told({"serviceBack", "tunnelOwned yes"})) << "the app learns whose tunnel it is";

  service.Kill();
  ASSERT_TRUE(Told({"serviceBack", "tunnelOwned yes", "serviceLost"}));
  const MethodResponse refused = Call(channel::method::kToggleTunnel);
  EXPECT_EQ(refused.errorCode, channel::error::kServiceUnavailable);
  EXPECT_FALSE(connection.ownsTunnel());

  ASSERT_TRUE(service.Start()) << service.Output();
  ASSERT_TRUE(Told({"serviceBack", "tunnelOwned yes", "serviceLost", "serviceBack"}))
      << "noticed from the socket's folder, without a poll";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !service.TunnelServiceExists(); }, 20000))
      << "the service started again cleared the tunnel the killed one left";
  BringUp();
}

TEST_F(ServiceConnectionTest, NoServiceAtStartIsToldOnceAndCallsAnswerAtOnce) {
  connection.Start();
  ASSERT_TRUE(Told({"serviceLost"}));
  EXPECT_EQ(Call(channel::method::kGetClientInfo).errorCode, channel::error::kServiceUnavailable);
  QTest::qWait(200);
  EXPECT_EQ(told, std::vector<std::string>{"serviceLost"}) << "told once";
  ASSERT_TRUE(service.Start()) << service.Output();
  ASSERT_TRUE(Told({"serviceLost", "serviceBack"}));
  EXPECT_EQ(Call(channel::method::kGetClientInfo).kind, MethodResponse::Kind::kSuccess);
}

TEST_F(ServiceConnectionTest, QuittingTakesDownOnlyTheWindowsOwnTunnel) {
  ASSERT_TRUE(service.Start()) << service.Output();
  connection.Start();
  ASSERT_TRUE(Told({"serviceBack"}));

  // Another window's tunnel: quitting leaves it alone, without asking.
  test_support::FrameClient other(service.socket());
  ASSERT_EQ(other.CallForInt(channel::method::kToggleTunnel), 1);
  connection.TakeDownOwnTunnel(std::chrono::seconds(15));
  EXPECT_TRUE(service.TunnelServiceExists());
  EXPECT_EQ(other.CallForInt(channel::method::kRemoveTunnel), 0);

  BringUp();
  connection.TakeDownOwnTunnel(std::chrono::seconds(15));
  EXPECT_FALSE(service.TunnelServiceExists()) << "down before the quit goes on";
  EXPECT_FALSE(service.ConfigExists());
}

TEST_F(ServiceConnectionTest, ASocketHeldAcrossTheServicesDeathIsConnectedAgain) {
  // As under socket activation: the socket stays while the service behind it dies, so its folder
  // never changes, and connecting is what starts the service again.
  std::filesystem::create_directories(service.socket().parent_path());
  QLocalServer held;
  ASSERT_TRUE(held.listen(QString::fromStdString(service.socket().string())));
  connection.Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return held.hasPendingConnections(); }, 20000));
  ASSERT_TRUE(Told({"serviceBack"}));

  held.nextPendingConnection()->abort();
  ASSERT_TRUE(Told({"serviceBack", "serviceLost"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return held.hasPendingConnections(); }, 20000))
      << "connected again without a change of the socket's folder";
  EXPECT_TRUE(Told({"serviceBack", "serviceLost", "serviceBack"}));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
