// A real WireGuard tunnel through the agent channel, between two network namespaces that the
// test makes and removes: "modifyTunnel" and "toggleTunnel" bring it up, a TCP exchange runs
// through it, a second "toggleTunnel" takes it down and nothing is left behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "contract/agent_contract.h"
#include "support/namespace_tools.h"
#include "support/test_network.h"

namespace {

using engine::EncodableValue;
namespace method = contract::agent_channel::method;

// Member order carries meaning: rootBefore is read before the network is built, so TearDown also
// catches changes made by the set-up, and the agent, which holds a reference to the network, is
// destroyed before it.
class TunnelEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The members are built before this runs, so without root the network may already have failed;
    // checking the user first gives the clearer message.
    ASSERT_EQ(::geteuid(), 0u) << "the end-to-end tests run as root (network namespaces)";
    ASSERT_TRUE(network.ready()) << network.error();
    clientBefore = network.ClientState();
  }

  void TearDown() override {
    EXPECT_EQ(e2e::RootNamespaceState(), rootBefore) << "the machine's own network changed";
  }

  std::string rootBefore = e2e::RootNamespaceState();
  e2e::TestNetwork network;
  std::string clientBefore;
  e2e::AgentHarness agent{network};
};

TEST_F(TunnelEndToEnd, ToggleBringsARealTunnelUpAndDownLeavingNothingBehind) {
  // The server must know the client's key before the tunnel comes up, or the handshake would get
  // no answer.
  ASSERT_TRUE(network.AddPeer(agent.ClientPublicKey(), "10.99.0.2/32"));
  ASSERT_EQ(agent.Call(method::kModifyTunnel, agent.Grant()), EncodableValue(std::int32_t{1}));
  e2e::PongServer server(network.serverNamespace());
  ASSERT_TRUE(server.listening());

  ASSERT_EQ(agent.Call(method::kToggleTunnel), EncodableValue(std::int32_t{1}))
      << agent.ServiceOutput();
  EXPECT_EQ(e2e::InNamespace(network.clientNamespace(), [] { return e2e::Ping(); }), "pong")
      << "traffic flows through the tunnel";
  const std::string resolv = "/etc/netns/" + network.clientNamespace() + "/resolv.conf";
  EXPECT_EQ(e2e::Capture({"cat", resolv}), "nameserver 10.99.0.1\n")
      << "DNS went to the namespace's own resolv.conf";

  // The same call as before flips the state back: 1 reported the tunnel up, 0 reports it down.
  EXPECT_EQ(agent.Call(method::kToggleTunnel), EncodableValue(std::int32_t{0}))
      << agent.ServiceOutput();
  EXPECT_FALSE(std::filesystem::exists(agent.programFolder() / "conn.conf"));
  EXPECT_FALSE(std::filesystem::exists(resolv));
  EXPECT_EQ(network.ClientState(), clientBefore) << "no interface, route, rule or firewall left";
  EXPECT_FALSE(std::filesystem::exists(agent.stateFolder() / "TRVPN")) << "the service is gone";
}

TEST_F(TunnelEndToEnd, AHostileConfigurationNeverStartsATunnel) {
  // Written by hand (the agent refuses to write it): an extra PostUp line.
  const std::string text =
      "[Interface]\nAddress = 10.99.0.2\nPrivateKey = "
      "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\n"
      "ListenPort = 51820\nDNS = 10.99.0.1\nPostUp = touch /tmp/tarvoneth-owned\n[Peer]\n"
      "PublicKey = " +
      network.serverPublicKey() + "\nEndpoint = 192.0.2.1:51820\nAllowedIPs = 0.0.0.0/0";
  std::string bytes;
  // Each character becomes two bytes, low byte first ('A' gives 41 00), which is UTF-16LE for this
  // ASCII text.
  for (const char c : text) {
    bytes += c;
    bytes += '\0';
  }
  // The temporary stream closes at the end of the statement, so the whole file is written out
  // before the toggle.
  std::ofstream(agent.programFolder() / "conn.conf", std::ios::binary) << bytes;

  EXPECT_EQ(agent.Call(method::kToggleTunnel), EncodableValue(std::int32_t{0}));
  EXPECT_FALSE(std::filesystem::exists("/tmp/tarvoneth-owned"));
  EXPECT_EQ(network.ClientState(), clientBefore);
  // A 0 alone could come from some other failure; this message shows that the extra key was the
  // reason.
  EXPECT_THAT(agent.ServiceOutput(), ::testing::HasSubstr("unknown key \"PostUp\""));
}

}  // namespace
