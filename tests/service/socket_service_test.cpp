// The service as a process, over temporary folders and the stub tunnel program, spoken to over
// its socket as windows do: hostile clients, the tunnel's owner, a crash and a stop. The
// callers here are root, which needs no authorization (that is authorization_test's part).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <thread>

#include "contract/agent_contract.h"
#include "engine/standard_method_codec.h"
#include "service/agent_frame.h"
#include "service/support/frame_client.h"
#include "service/support/service_process.h"

namespace {

using engine::MethodResponse;
using test_support::FrameClient;
namespace channel = contract::agent_channel;

class SocketServiceTest : public ::testing::Test {
 protected:
  // Each test gets a service process of its own, and a failed start skips the test body.
  void SetUp() override { ASSERT_TRUE(service.Start()) << service.Output(); }

  // A window's connect: the configuration, then the start.
  void BringUp(FrameClient& window) {
    // The configuration has to be in place before the toggle. A failing ASSERT here leaves this
    // helper only; the calling test runs on with the failure recorded.
    ASSERT_EQ(window.CallForInt(channel::method::kModifyTunnel, Grant()), 1);
    ASSERT_EQ(window.CallForInt(channel::method::kToggleTunnel), 1);
  }

  // The adjacent raw strings join into one JSON text, so the server's details travel as a single
  // string argument.
  static engine::EncodableValue Grant() {
    return engine::EncodableMap{
        {channel::arg::kPrivateIp, "10.7.0.2"},
        {channel::arg::kServerInfo,
         R"({"idx":1,"server_name":"Seoul","country_code":"KR","public_ip":"203.0.113.7",)"
         R"("dns":"1.1.1.1","port":51820,)"
         R"("public_key":"xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg="})"}};
  }

  static bool IsError(const MethodResponse& response, const char* code) {
    return response.kind == MethodResponse::Kind::kError && response.errorCode == code;
  }

  // Waits for the stub tunnel to be gone; false after 20 s.
  bool TunnelGoesDown() {
    // Waits for both the tunnel and its configuration file to go, since a take-down has to clear
    // the two, and returns as soon as they have.
    for (int i = 0; i < 400 && (service.TunnelServiceExists() || service.ConfigExists()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return !service.TunnelServiceExists() && !service.ConfigExists();
  }

  test_support::ServiceProcess service;
};

TEST_F(SocketServiceTest, HostileClientsDoNotHoldUpAWindow) {
  // Connected before the others, so it already has its place when the crowd below uses up what one
  // user may hold.
  FrameClient window(service.socket());
  ASSERT_TRUE(window.connected());

  FrameClient garbage(service.socket());
  // The length of 9 is plausible, so the refusal comes from the next byte: 'g' is 103, the kind
  // named in the log check below.
  garbage.SendBytes({9, 0, 0, 0, 'g', 'a', 'r', 'b', 'a', 'g', 'e', '!', '!'});
  FrameClient oversized(service.socket());
  // Little-endian 0x7fffffff, a length far over the limit, with a single byte behind it.
  oversized.SendBytes({0xff, 0xff, 0xff, 0x7f, 1});
  FrameClient halfAFrame(service.socket());
  // Announces 40 bytes and sends 7 of them, with a known kind, so nothing is wrong yet except that
  // the rest is missing.
  halfAFrame.SendBytes({40, 0, 0, 0, 1, 9, 0, 0, 0, 6, 3});
  // 300 ms is well inside the 1500 ms that the log line below gives a frame to arrive, so the
  // connection must still be open.
  EXPECT_FALSE(halfAFrame.ClosedByService(std::chrono::milliseconds(300)))
      << "a slow client is only slow";
  // Never reads: calls pile answers up until the service gives up on it.
  FrameClient deaf(service.socket());
  // A small receive buffer fills sooner, so the unread answers back up on the service's side after
  // fewer calls.
  int small = 4096;
  ::setsockopt(deaf.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  // Runs on its own thread so that the window can be used during the flood. The lambda holds
  // `deaf` by reference, so the thread has to be joined before that client is destroyed.
  std::thread flood([&deaf] {
    const auto call = service::EncodeFrame(
        {service::FrameKind::kCall, 1,
         engine::StandardMethodCodec::EncodeMethodCall({channel::method::kGetClientInfo, {}})});
    // Ends early when a send fails, which happens once the service has closed the connection.
    for (int i = 0; i < 20000 && deaf.SendBytes(call); ++i) {
    }
  });
  // More connections than one user may hold.
  std::vector<std::unique_ptr<FrameClient>> crowd;
  for (int i = 0; i < 40; ++i) {
    crowd.push_back(std::make_unique<FrameClient>(service.socket()));
  }

  // The tunnel is brought up and down three times while the flood and the crowd are still there;
  // this is what the hostile clients must not hold up.
  for (int round = 0; round < 3; ++round) {
    BringUp(window);
    EXPECT_EQ(window.CallForInt(channel::method::kToggleTunnel), 0) << "round " << round;
  }
  EXPECT_TRUE(garbage.ClosedByService());
  EXPECT_TRUE(oversized.ClosedByService());
  EXPECT_TRUE(deaf.ClosedByService(std::chrono::seconds(60)));
  flood.join();
  std::size_t refused = 0;
  for (auto& client : crowd) {
    // Waits at most 50 ms per client, about 2 s for all 40. The check asks for at least one
    // refusal and not an exact number, because the other clients here share the same cap.
    refused += client->ClosedByService(std::chrono::milliseconds(50)) ? 1u : 0u;
  }
  EXPECT_GT(refused, 0u) << "a user's connections are capped";
  EXPECT_EQ(window.CallForInt(channel::method::kToggleTunnel), 1) << "the window still works";
  EXPECT_TRUE(halfAFrame.ClosedByService(std::chrono::seconds(10)))
      << "but a frame left half sent does not hold its connection for ever";

  const std::string journal = service.Output();
  EXPECT_THAT(journal, ::testing::HasSubstr("malformed frame: a frame of unknown kind 103"));
  EXPECT_THAT(journal, ::testing::HasSubstr("is over the limit"));
  EXPECT_THAT(journal, ::testing::HasSubstr("does not read its answers"));
  EXPECT_THAT(journal, ::testing::HasSubstr("it has 16 open"));
  EXPECT_THAT(journal, ::testing::HasSubstr("did not arrive whole within 1500 ms"));
}

TEST_F(SocketServiceTest, TheTunnelBelongsToTheWindowThatBroughtItUp) {
  FrameClient first(service.socket());
  FrameClient second(service.socket());
  BringUp(first);
  // One event after both calls: the window is told once that it owns the tunnel, and the event has
  // come by the time the toggle's answer is read.
  ASSERT_EQ(first.events.size(), 1u);
  EXPECT_EQ(first.events[0].method, service::kTunnelOwnedEvent);
  EXPECT_EQ(first.events[0].argument, engine::EncodableValue(true));

  // Both windows belong to root, which needs no authorization, so the refusal can come from
  // ownership alone.
  for (const char* method : {channel::method::kModifyTunnel, channel::method::kToggleTunnel,
                             channel::method::kRemoveTunnel}) {
    EXPECT_TRUE(IsError(second.Call(method, Grant()), channel::error::kInUse)) << method;
  }
  EXPECT_EQ(second.Call(channel::method::kGetClientInfo).kind, MethodResponse::Kind::kSuccess)
      << "reading the identity needs no tunnel";
  EXPECT_TRUE(service.TunnelServiceExists()) << "the first window's tunnel is untouched";

  // The owner's window goes without a word (a crash): the service takes its tunnel down.
  first.Close();
  EXPECT_TRUE(TunnelGoesDown());
  EXPECT_THAT(service.Output(), ::testing::HasSubstr("has gone: taking the tunnel down"));
  // TunnelGoesDown has also waited for the configuration to go, so the second window must send its
  // own before it can start the tunnel.
  BringUp(second);
  EXPECT_EQ(second.CallForInt(channel::method::kRemoveTunnel), 0) << "its own to take down";
  EXPECT_EQ(second.events.back().argument, engine::EncodableValue(false));
}

TEST_F(SocketServiceTest, AServiceKilledWhileConnectedClearsTheTunnelWhenStartedAgain) {
  FrameClient window(service.socket());
  BringUp(window);
  // A kill gives the process no chance to clean up, so the tunnel is left for the next start to
  // find.
  service.Kill();
  EXPECT_TRUE(window.ClosedByService()) << "the window learns at once";
  EXPECT_TRUE(service.TunnelServiceExists()) << "the tunnel program outlives a killed service";

  // Remembers where the output stands so that a failure message shows just what came after the
  // restart.
  const std::size_t mark = service.Output().size();
  ASSERT_TRUE(service.Start()) << service.Output();
  EXPECT_TRUE(TunnelGoesDown()) << service.Output().substr(mark);
  FrameClient again(service.socket());
  BringUp(again);
}

TEST_F(SocketServiceTest, StoppingTheServiceTakesTheTunnelDown) {
  FrameClient window(service.socket());
  BringUp(window);
  EXPECT_EQ(service.Stop(SIGTERM), 0);
  // Checked at once, without polling: the take-down has to be finished before the process exits.
  EXPECT_FALSE(service.TunnelServiceExists());
  EXPECT_FALSE(service.ConfigExists());
  EXPECT_FALSE(std::filesystem::exists(service.socket())) << "its own socket goes with it";
}

TEST(SocketActivation, TheServiceTakesTheSocketSystemdPasses) {
  test_support::ServiceProcess service;
  // The launcher creates the socket itself but needs the folder to be there.
  std::filesystem::create_directories(service.socket().parent_path());
  // It makes the socket and starts the service at the first connection, with the environment
  // it is told to pass on.
  std::vector<std::string> launcher = {"/usr/bin/systemd-socket-activate", "-l",
                                       service.socket().string()};
  // -E with a bare name passes on the variable's current value, so the service behind the launcher
  // uses the test's folders.
  for (const char* name : test_support::ServiceProcess::kFolderVariables) {
    launcher.insert(launcher.end(), {"-E", name});
  }
  ASSERT_TRUE(service.Start(launcher, {}, false));
  // Waits up to 10 s for the socket file, which shows that the launcher is listening. The service
  // itself is started by the connection made next.
  for (int i = 0; i < 200 && !std::filesystem::exists(service.socket()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  FrameClient window(service.socket());
  EXPECT_EQ(window.Call(channel::method::kGetLastServerInfo).value, engine::EncodableValue(""));
  EXPECT_THAT(service.Output(), ::testing::HasSubstr("(socket activation)"));
}

}  // namespace
