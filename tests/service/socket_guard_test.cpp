// The guard of a tunnel in the service as a process (root; the test build keeps its own network
// namespace): a window's connect with the controller's address and the block's switch writes
// the same configuration, raises the block, keeps it through a recovery's take-down and lowers
// it when the window goes; watchTunnel answers over the socket.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "contract/agent_contract.h"
#include "service/support/frame_client.h"
#include "service/support/service_process.h"
#include "support/temp_dir.h"

namespace {

using test_support::FrameClient;
using test_support::RunCommand;
namespace channel = contract::agent_channel;

engine::EncodableMap Grant() {
  return {{channel::arg::kPrivateIp, "10.7.0.2"},
          {channel::arg::kServerInfo,
           R"({"idx":1,"server_name":"Seoul","country_code":"KR","public_ip":"203.0.113.7",)"
           R"("dns":"10.7.0.1","port":51820,)"
           R"("public_key":"xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg="})"}};
}

TEST(SocketGuard, TheBlockFollowsAWindowsTunnelInTheServicesNamespace) {
  ASSERT_EQ(::geteuid(), 0u) << "needs root for nftables";
  const std::string machineRuleset = RunCommand("nft list ruleset");
  test_support::ServiceProcess service;
  ASSERT_TRUE(service.Start()) << service.Output();
  const std::string table = "nsenter --net=/proc/" + std::to_string(service.pid()) +
                            "/ns/net nft list table inet tarvoneth 2>/dev/null || echo none";
  const auto conf = service.socket().parent_path() / "conn.conf";
  FrameClient window(service.socket());

  ASSERT_EQ(window.CallForInt(channel::method::kModifyTunnel, Grant()), 1);
  const std::string plain = test_support::RunCommand("od -c '" + conf.string() + "'");
  auto grant = Grant();
  grant.emplace(channel::arg::kControllerAddress, "192.0.2.1:443");
  grant.emplace(channel::arg::kBlockTraffic, "1");
  ASSERT_EQ(window.CallForInt(channel::method::kModifyTunnel, grant), 1);
  EXPECT_EQ(test_support::RunCommand("od -c '" + conf.string() + "'"), plain)
      << "the new keys leave conn.conf's lines as they were";

  ASSERT_EQ(window.CallForInt(channel::method::kToggleTunnel), 1);
  EXPECT_EQ(window.CallForInt(channel::method::kWatchTunnel, channel::tunnel_state::kDown),
            channel::tunnel_state::kUp);
  EXPECT_THAT(RunCommand(table), ::testing::HasSubstr("ip daddr 192.0.2.1 tcp dport 443 accept"));

  const engine::EncodableMap retry{{channel::arg::kRetry, "1"}};
  ASSERT_EQ(window.CallForInt(channel::method::kRemoveTunnel, retry), 0);
  EXPECT_EQ(window.CallForInt(channel::method::kWatchTunnel, channel::tunnel_state::kUp),
            channel::tunnel_state::kDown);
  EXPECT_THAT(RunCommand(table), ::testing::HasSubstr("policy drop"))
      << "the block stays while the window reconnects";

  const std::size_t mark = service.Output().size();
  window.Close();
  ASSERT_TRUE(service.WaitForOutput("traffic block lowered", mark)) << service.Output();
  EXPECT_EQ(RunCommand(table), "none\n");
  EXPECT_EQ(service.Stop(SIGTERM), 0);
  EXPECT_EQ(RunCommand("nft list ruleset"), machineRuleset);
}

}  // namespace
