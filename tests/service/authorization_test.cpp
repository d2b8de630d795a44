// Who may change the tunnel, with the service's real polkit client against a bus and polkitd of
// the test's own (root only: they run in a private mount namespace, and the windows become
// other users). The "active local session" default needs logind, which is not asked here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "contract/agent_contract.h"
#include "service/support/frame_client.h"
#include "service/support/private_polkit.h"
#include "service/support/service_process.h"

namespace {

namespace method = contract::agent_channel::method;
using test_support::WindowAsUser;

// The number ties a caller to its rule: the same uid goes into the rule list given to
// PrivatePolkit and into the window that connects. The log check below spells 61002 out as text,
// so a new value for kRefused must be changed there too.
constexpr uid_t kAllowed = 61001;
constexpr uid_t kRefused = 61002;
constexpr uid_t kAlsoAllowed = 61003;
constexpr uid_t kUnknown = 61004;  // no rule: the action's defaults, which want a password

class AuthorizationTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so without root no bus or service is
  // started.
  void SetUp() override { ASSERT_EQ(::geteuid(), 0u) << "needs root"; }

  // Polls every 50 ms for up to 400 rounds, about 20 s, and leaves early once the tunnel is gone.
  // The state is read again at the end, so a tunnel that goes during the last sleep still counts
  // as down.
  bool TunnelGoesDown() {
    for (int i = 0; i < 400 && service.TunnelServiceExists(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return !service.TunnelServiceExists();
  }

  test_support::ServiceProcess service;
};

TEST_F(AuthorizationTest, PolkitDecidesForEveryoneButRootAndTheTunnelStaysItsOwners) {
  test_support::PrivatePolkit polkit({{"trvallowed", kAllowed, true},
                                      {"trvrefused", kRefused, false},
                                      {"trvalsoallowed", kAlsoAllowed, true}});
  std::string error;
  ASSERT_TRUE(polkit.Start(error)) << error;
  // The private bus has to be running first, because its address reaches the service through the
  // environment it is started with.
  ASSERT_TRUE(service.Start({}, {polkit.BusVariable()})) << service.Output();

  // One uid is refused by a rule and the other by the action's defaults; a window must see the
  // same answer for both.
  for (const uid_t uid : {kRefused, kUnknown}) {
    WindowAsUser refused(service.socket().string(), uid);
    EXPECT_EQ(refused.Call(method::kGetClientInfo), "ok") << "the identity needs no leave";
    EXPECT_EQ(refused.Call(method::kModifyTunnel), "not-authorized") << uid;
    EXPECT_EQ(refused.Call(method::kToggleTunnel), "not-authorized") << uid;
    EXPECT_FALSE(service.TunnelServiceExists()) << "no tunnel starts for a refused user";
    EXPECT_FALSE(service.ConfigExists());
  }
  EXPECT_THAT(service.Output(), ::testing::HasSubstr("uid 61002"));
  EXPECT_THAT(service.Output(), ::testing::HasSubstr("may not modifyTunnel: polkit refused it"));

  WindowAsUser allowed(service.socket().string(), kAllowed);
  EXPECT_EQ(allowed.Call(method::kModifyTunnel), "1");
  EXPECT_EQ(allowed.Call(method::kToggleTunnel), "1");
  EXPECT_TRUE(service.TunnelServiceExists());

  // Another user, allowed to control the VPN, still may not touch this tunnel.
  WindowAsUser second(service.socket().string(), kAlsoAllowed);
  // This uid has an allowing rule, so "in-use" can come from the ownership check and not from
  // polkit.
  EXPECT_EQ(second.Call(method::kToggleTunnel), "in-use");
  EXPECT_EQ(second.Call(method::kRemoveTunnel), "in-use");
  EXPECT_TRUE(service.TunnelServiceExists());

  EXPECT_EQ(allowed.Call(method::kToggleTunnel), "0") << "the owner takes it down";
  EXPECT_EQ(second.Call(method::kToggleTunnel), "1") << "and then it is free";
  second.Close();
  EXPECT_TRUE(TunnelGoesDown()) << "the owner gone, the service takes the tunnel down";
}

TEST_F(AuthorizationTest, PolkitGoneIsNoAnswerRatherThanARefusalAndAllowsNothing) {
  test_support::PrivatePolkit polkit({{"trvallowed", kAllowed, true}});
  std::string error;
  ASSERT_TRUE(polkit.Start(error)) << error;
  ASSERT_TRUE(service.Start({}, {polkit.BusVariable()})) << service.Output();
  {
    // Shows that this uid is allowed while polkitd runs, so the different answer further down is
    // due to polkitd being stopped. The scope closes this window first.
    WindowAsUser before(service.socket().string(), kAllowed);
    EXPECT_EQ(before.Call(method::kModifyTunnel), "1");
  }
  polkit.StopPolkitd();
  WindowAsUser after(service.socket().string(), kAllowed);
  EXPECT_EQ(after.Call(method::kModifyTunnel), "authority-unavailable");
  EXPECT_EQ(after.Call(method::kToggleTunnel), "authority-unavailable");
  EXPECT_FALSE(service.TunnelServiceExists());
  EXPECT_THAT(service.Output(), ::testing::HasSubstr("could not be checked for modifyTunnel"));
}

TEST_F(AuthorizationTest, WithoutASystemBusOnlyRootMayChangeTheTunnel) {
  ASSERT_TRUE(service.Start({}, {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/bus"}))
      << service.Output();
  WindowAsUser user(service.socket().string(), kAllowed);
  EXPECT_EQ(user.Call(method::kModifyTunnel), "authority-unavailable");
  EXPECT_THAT(service.Output(), ::testing::HasSubstr("no system bus to ask polkit on"));

  test_support::FrameClient root(service.socket());
  // Root gets through on the same service that has just turned the user away, so the missing bus
  // blocks the others without stopping the service.
  EXPECT_EQ(root.CallForInt(method::kToggleTunnel), 1);
  EXPECT_EQ(root.CallForInt(method::kToggleTunnel), 0);
}

}  // namespace
