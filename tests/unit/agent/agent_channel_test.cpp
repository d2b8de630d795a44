/*
 * Checks the agent's method channel from the caller's end: which names it answers, with what
 * value, and what it prints on the way. The fixture registers the channel on a queued messenger
 * driven by a manual task runner, so nothing is delivered until the runner is run. Call() hides
 * that turn-taking, and the tests read its reply together with the console lines and debugger
 * messages the fixture collects.
 */
#include "agent/agent_channel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "contract/agent_contract.h"
#include "engine/method_channel.h"
#include "engine/queued_messenger.h"
#include "engine/testing/manual_task_runner.h"
#include "support/agent_fixture.h"

namespace {

using engine::EncodableValue;
using engine::MethodResponse;
namespace method = contract::agent_channel::method;

// The app's side of the channel, over a messenger that delivers in later turns as the engine does.
class AgentChannelTest : public test_support::AgentFixture {
 protected:
  AgentChannelTest() { agent::RegisterAgentChannel(messenger, context); }

  // Sends one call and drains the runner, so request and reply have both been delivered when it
  // returns. Exactly one reply is expected; with none, an error value stands in, so the caller's
  // checks fail instead of reading an empty vector.
  MethodResponse Call(const std::string& method, EncodableValue argument = {}) {
    std::vector<MethodResponse> replies;
    engine::MethodChannel channel(messenger, contract::agent_channel::kName);
    // The callback refers to the local vector, so the queue has to be drained before this function
    // returns.
    channel.InvokeMethod(method, std::move(argument),
                         [&replies](MethodResponse r) { replies.push_back(std::move(r)); });
    runner.RunUntilIdle();
    EXPECT_EQ(replies.size(), 1u) << method;
    return replies.empty() ? MethodResponse::Error("none", "no reply") : replies.front();
  }

  engine::testing::ManualTaskRunner runner;
  engine::QueuedMessenger messenger{runner};
};

TEST_F(AgentChannelTest, GetLastServerInfoAlwaysAnswersTheEmptyText) {
  for (const EncodableValue& argument :
       {EncodableValue(), EncodableValue("x"), EncodableValue(engine::EncodableMap{{"a", "b"}})}) {
    const auto reply = Call(method::kGetLastServerInfo, argument);
    EXPECT_EQ(reply.kind, MethodResponse::Kind::kSuccess);
    EXPECT_EQ(reply.value, EncodableValue(std::string()));
    EXPECT_THAT(TakeConsoleLines(), ::testing::ElementsAre("getLastServerInfo call"));
  }
}

TEST_F(AgentChannelTest, GetClientInfoAnswersTheSameIdentityEveryTime) {
  const auto first = Call(method::kGetClientInfo);
  ASSERT_EQ(first.kind, MethodResponse::Kind::kSuccess);
  const auto* json = first.value.GetIf<std::string>();
  ASSERT_NE(json, nullptr);
  EXPECT_THAT(*json, ::testing::StartsWith("{\"device_id\":\""));

  // Drops what the first call reported, so the count below covers the second call alone.
  debugger.messages.clear();
  const auto second = Call(method::kGetClientInfo);
  EXPECT_EQ(second.value, first.value);
  EXPECT_EQ(debugger.Count(L"Registry Write Succss\n"), 0) << "the second call writes nothing";
}

// Wrong case, a blank before or after, a trailing newline and the empty name all have to miss:
// names are neither trimmed nor folded.
TEST_F(AgentChannelTest, NamesAreMatchedExactly) {
  for (const char* name : {"getlastserverinfo", "GetClientInfo", "getLastServerInfo ",
                           " getClientInfo", "getClientInfo\n", "", "unknownMethod"}) {
    const auto reply = Call(name);
    EXPECT_EQ(reply.kind, MethodResponse::Kind::kNotImplemented) << '"' << name << '"';
  }
  EXPECT_TRUE(TakeConsoleLines().empty()) << "an unknown name does nothing else";
  EXPECT_TRUE(debugger.messages.empty());
}

}  // namespace
