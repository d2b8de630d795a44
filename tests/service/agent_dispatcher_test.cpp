// The dispatcher's own part of the tunnel's guard, over a fake agent, block and health watch:
// watchTunnel's answers, the health watch's arming, and the traffic block's life over every
// way a tunnel goes down.
#include "service/agent_dispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <sstream>

#include "contract/agent_contract.h"
#include "engine/standard_method_codec.h"

namespace service {
namespace {

namespace channel = contract::agent_channel;
namespace state = channel::tunnel_state;
using engine::EncodableMap;
using engine::EncodableValue;

const std::string kServerKey = "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=";

// The agent: holds each call until the test answers it.
struct FakeAgent {
  // The result object is owned here, so an answer can be given long after the dispatcher handed
  // the call over.
  struct Pending {
    engine::MethodCall call;
    std::unique_ptr<engine::MethodResult> result;
  };
  std::deque<Pending> pending;
};

// Answers every check with `decision`, and counts them.
struct ScriptedAuthority : Authority {
  // Decides before Check returns, so a test needs no extra step between sending a call and seeing
  // it reach the agent.
  void Check(const Peer&, Decided decided) override {
    ++asked;
    decided(decision, "the script says so");
  }
  Decision decision = Decision::kAllowed;
  int asked = 0;
};

// A refused Raise leaves up and raised as they were. raised thus counts successful raises only,
// and a block from an earlier raise stays up until Lower is called.
struct FakeBlock : TrafficBlock {
  bool Raise(const BlockRules& rules, std::string& error) override {
    if (refuse) {
      error = "nft refused the rules";
      return false;
    }
    raised.push_back(rules);
    up = true;
    return true;
  }
  bool Lower(std::string&) override {
    ++lowered;
    up = false;
    return true;
  }
  std::vector<BlockRules> raised;
  int lowered = 0;
  bool up = false;
  bool refuse = false;  // every Raise fails
};

struct FakeHealth : TunnelHealth {
  void Start(const Target& target, Lost onLost) override {
    targets.push_back(target);
    // Kept so a test can report a loss at any moment, even after Stop, which does not clear it.
    lost = std::move(onLost);
  }
  void Stop() override { ++stops; }
  std::vector<Target> targets;
  Lost lost;
  int stops = 0;
};

// One call's answer, once it came.
using Answer = std::shared_ptr<std::optional<std::int32_t>>;

// Drives the dispatcher on one thread with no real waiting. Send puts a call in, the fake agent
// holds it, and AgentAnswers releases it, so each test can look at the state between a call and
// its answer. The dispatcher is declared last because it is built from the other members, and it
// is destroyed before them.
class AgentDispatcherTest : public ::testing::Test {
 protected:
  // Leaving block out omits the argument, and the tests then expect a block to be raised; the
  // unblocked cases pass "0". Tests vary the endpoint to give connections different rules.
  static EncodableValue Grant(const std::string& endpoint = "203.0.113.7",
                              const char* block = nullptr, const char* localNetwork = nullptr) {
    EncodableMap grant{
        {channel::arg::kPrivateIp, "10.7.0.2"},
        {channel::arg::kServerInfo, R"({"public_ip":")" + endpoint +
                                        R"(","dns":"10.7.0.1","port":51820,"public_key":")" +
                                        kServerKey + R"("})"},
        {channel::arg::kControllerAddress, "[2001:db8::443]:8443"}};
    if (block != nullptr) {
      grant.emplace(channel::arg::kBlockTraffic, block);
    }
    if (localNetwork != nullptr) {
      grant.emplace(channel::arg::kAllowLocalNetwork, localNetwork);
    }
    return grant;
  }

  // The second value is the user id: 0 is root, while the authority test passes 1000 to get a peer
  // that has to be checked.
  void Open(ConnectionId connection) { dispatcher.Open(connection, Peer{100, 0, 1}); }

  Answer Send(ConnectionId connection, const std::string& method, EncodableValue argument = {}) {
    // Shared with the callback, because a watch may be answered long after Send has returned. The
    // optional stays empty until then, which is how tests see that a watch is still waiting.
    auto answer = std::make_shared<std::optional<std::int32_t>>();
    dispatcher.Call(connection,
                    engine::StandardMethodCodec::EncodeMethodCall({method, std::move(argument)}),
                    [answer](std::vector<std::uint8_t> bytes) {
                      const auto response = engine::StandardMethodCodec::DecodeResponse(bytes);
                      ASSERT_TRUE(response.ok());
                      const auto* value = response.value().value.GetIf<std::int32_t>();
                      ASSERT_NE(value, nullptr);
                      *answer = *value;
                    });
    return answer;
  }
  // The error code of a call that is refused; empty while no answer came or for any other one.
  std::shared_ptr<std::string> SendRefused(ConnectionId connection, const std::string& method) {
    auto code = std::make_shared<std::string>();
    dispatcher.Call(
        connection, engine::StandardMethodCodec::EncodeMethodCall({method, {}}),
        [code](std::vector<std::uint8_t> bytes) {
          const auto response = engine::StandardMethodCodec::DecodeResponse(bytes);
          if (response.ok() && response.value().kind == engine::MethodResponse::Kind::kError) {
            *code = response.value().errorCode;
          }
        });
    return code;
  }
  Answer Watch(ConnectionId connection, std::int32_t known) {
    // known is the state the window believes in. The call is answered at once if that differs from
    // the current state, and otherwise waits for a change.
    return Send(connection, channel::method::kWatchTunnel, known);
  }

  // The agent answers its oldest call.
  void AgentAnswers(std::int32_t value) {
    ASSERT_FALSE(agent.pending.empty());
    // Taken off the queue before it is answered, because the dispatcher may pass on its next
    // waiting call from inside Success, and pending should then hold unanswered calls only.
    auto pending = std::move(agent.pending.front());
    agent.pending.pop_front();
    pending.result->Success(value);
  }
  // A tunnel call the agent answers with `value`.
  void Run(ConnectionId connection, const std::string& method, std::int32_t value,
           EncodableValue argument = {}) {
    // The Answer is dropped, as only the effect on the dispatcher matters. If the call never
    // reached the agent, AgentAnswers fails the test.
    Send(connection, method, std::move(argument));
    AgentAnswers(value);
  }
  void BringUp(ConnectionId connection, EncodableValue grant = Grant()) {
    // Both steps are needed: modifyTunnel makes the connection the tunnel's owner, and the toggle
    // answered with 1 makes the state kUp.
    Run(connection, channel::method::kModifyTunnel, 1, std::move(grant));
    Run(connection, channel::method::kToggleTunnel, 1);
  }

  FakeAgent agent;
  ScriptedAuthority authority;
  std::ostringstream journal;
  ServiceLog log{journal};
  FakeBlock block;
  FakeHealth health;
  pid_t programPid = 4242;  // the tunnel program's, 0 for none
  int leftoversRemoved = 0;
  AgentDispatcher dispatcher{
      [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        agent.pending.push_back({call, std::move(result)});
      },
      authority,
      log,
      nullptr,
      {&block, &health, [] { return std::string("trv0000abcd"); },
       [this] {
         // Read at each call, so a test can change programPid midway to let the tunnel program
         // stop or start.
         return agent::posix::ProcessIdentity{programPid, 77};
       },
       [this] { ++leftoversRemoved; }}};
};

TEST_F(AgentDispatcherTest, WatchesAreAnsweredWhenTheirStateIsStaleOrChanges) {
  Open(1);
  Open(2);
  EXPECT_EQ(*Watch(1, state::kUp), state::kDown) << "a stale state is answered at once";
  EXPECT_EQ(*Watch(1, -7), state::kDown) << "so is one that is no state";
  // These two match the current state, so they wait; both are answered by the single change to kUp
  // below.
  const Answer first = Watch(1, state::kDown);
  const Answer second = Watch(2, state::kDown);
  EXPECT_FALSE(first->has_value());

  Send(1, channel::method::kModifyTunnel, Grant());
  // Waiting tunnel calls hold up no watch: the configuration is still being written.
  EXPECT_EQ(*Watch(2, state::kUp), state::kDown);
  AgentAnswers(1);
  Send(1, channel::method::kToggleTunnel);
  EXPECT_FALSE(first->has_value()) << "nothing changed before the tunnel is up";
  AgentAnswers(1);
  EXPECT_EQ(*first, state::kUp) << "every waiting watch learns of the change";
  EXPECT_EQ(*second, state::kUp);
  EXPECT_EQ(dispatcher.queued(), 0u);

  const Answer down = Watch(2, state::kUp);
  // For removeTunnel 0 means removed, so the state leaves kUp and the waiting watch is answered.
  Run(1, channel::method::kRemoveTunnel, 0);
  EXPECT_EQ(*down, state::kDown);
}

TEST_F(AgentDispatcherTest, AClosedConnectionsWatchesAreForgottenAndShutdownAnswersTheRest) {
  Open(1);
  Open(2);
  BringUp(1);
  const Answer gone = Watch(2, state::kUp);
  const Answer staying = Watch(1, state::kUp);
  // Connection 2 does not own the tunnel, so its closing asks the agent for nothing; the only
  // take-down here comes from Shutdown.
  dispatcher.Close(2);
  bool done = false;
  dispatcher.Shutdown([&done] { done = true; });
  EXPECT_EQ(*staying, state::kDown) << "the service going away ends every watch";
  EXPECT_FALSE(gone->has_value()) << "no answer to a connection that has gone";
  AgentAnswers(0);  // the service's own take-down
  EXPECT_TRUE(done);
  EXPECT_FALSE(gone->has_value());
}

TEST_F(AgentDispatcherTest, TheOwnersWatchWhileUpStartsTheHealthWatchOnce) {
  Open(1);
  Open(2);
  Watch(1, state::kUp);
  Run(1, channel::method::kModifyTunnel, 1, Grant());
  // Connection 1 owns the tunnel since modifyTunnel, but the state is still kDown: owning it is
  // not enough to start the health watch.
  Watch(1, state::kUp);
  EXPECT_TRUE(health.targets.empty()) << "no tunnel is up yet";
  Run(1, channel::method::kToggleTunnel, 1);
  Watch(2, state::kDown);
  EXPECT_TRUE(health.targets.empty()) << "another window's watch starts nothing";

  const Answer watch = Watch(1, state::kUp);
  ASSERT_EQ(health.targets.size(), 1u);
  EXPECT_EQ(health.targets[0].interfaceName, "trv0000abcd");
  EXPECT_EQ(health.targets[0].dnsAddress, "10.7.0.1");
  EXPECT_EQ(health.targets[0].program.pid, 4242);
  EXPECT_EQ(health.targets[0].program.startTime, 77u);
  Watch(1, state::kUp);
  EXPECT_EQ(health.targets.size(), 1u) << "the watch runs already";

  // Plays the health watch reporting a loss: the waiting watch gets kLost, and the state remains
  // so until a take-down.
  health.lost("the tunnel program has exited");
  EXPECT_EQ(*watch, state::kLost);
  EXPECT_EQ(dispatcher.tunnelState(), state::kLost) << "it stays lost";
  EXPECT_THAT(
      journal.str(),
      ::testing::HasSubstr("<4>tarvonethd: the tunnel was lost: the tunnel program has exited"));

  // The recovery's take-down stops the watch; the next tunnel gets a new one.
  const auto lost = health.lost;
  Run(1, channel::method::kRemoveTunnel, 0, EncodableMap{{channel::arg::kRetry, "1"}});
  EXPECT_EQ(health.stops, 1);
  EXPECT_EQ(dispatcher.tunnelState(), state::kDown);
  BringUp(1);
  // This copy belongs to the first tunnel's watch. If it were honoured, the new tunnel would be
  // marked as lost.
  lost("a loss from the old watch");
  EXPECT_EQ(dispatcher.tunnelState(), state::kUp) << "a stale loss is no news";
  Watch(1, state::kUp);
  EXPECT_EQ(health.targets.size(), 2u);
  Run(1, channel::method::kToggleTunnel, 0);
  EXPECT_EQ(health.stops, 2);
}

// The steps of a window's life, each with the agent's answer.
enum class Step {
  kConnect,           // modifyTunnel, toggleTunnel 1
  kConnectUnblocked,  // the same with block_traffic "0"
  kFailedConnect,     // modifyTunnel, toggleTunnel 0
  kToggleOff,         // toggleTunnel 0 (the user's disconnect)
  kRemove,            // removeTunnel 0
  kRetryRemove,       // removeTunnel {"retry": "1"} 0
  kClose,             // the connection closes; the service's take-down answers 0
  kOtherConnects,     // connection 2 brings its own tunnel up
  kShutdown,          // the service stops; its take-down answers 0
};

// One window history and its expected end. raises counts successful raises over the whole history,
// not blocks still up.
struct BlockCase {
  const char* name;
  std::vector<Step> steps;
  ConnectionId holder;  // the block's holder at the end, 0 when it is down
  std::size_t raises;
};

// GoogleTest finds this by name and prints the case's name instead of its raw bytes.
void PrintTo(const BlockCase& blockCase, std::ostream* out) {
  *out << blockCase.name;
}

class BlockLifeTest : public AgentDispatcherTest, public ::testing::WithParamInterface<BlockCase> {
 protected:
  void Take(Step step) {
    const EncodableMap retry{{channel::arg::kRetry, "1"}};
    switch (step) {
      case Step::kConnect:
        // The last number follows the raises so far: a first connect gets 203.0.113.1. In
        // NextTryReplacesIt two raises come before the final connect, which gets 203.0.113.3.
        return BringUp(1, Grant("203.0.113." + std::to_string(block.raised.size() + 1)));
      case Step::kConnectUnblocked:
        return BringUp(1, Grant("203.0.113.7", "0"));
      case Step::kFailedConnect:
        Run(1, channel::method::kModifyTunnel, 1, Grant());
        // The block is already up when the agent answers 0, so this step adds a raise although no
        // tunnel results.
        return Run(1, channel::method::kToggleTunnel, 0);
      case Step::kToggleOff:
        return Run(1, channel::method::kToggleTunnel, 0);
      case Step::kRemove:
        return Run(1, channel::method::kRemoveTunnel, 0);
      case Step::kRetryRemove:
        return Run(1, channel::method::kRemoveTunnel, 0, retry);
      case Step::kClose:
        dispatcher.Close(1);
        break;
      case Step::kOtherConnects:
        return BringUp(2, Grant("198.51.100.2"));
      case Step::kShutdown:
        dispatcher.Shutdown([] {});
        break;
    }
    // Only the steps that break get here, as closing and stopping make the dispatcher ask for a
    // take-down itself. The loop does nothing when none was asked for, and also answers a call
    // that follows from an answer.
    while (!agent.pending.empty()) {
      AgentAnswers(0);
    }
  }
};

TEST_P(BlockLifeTest, TheBlockComesAndGoesWithTheTunnel) {
  Open(1);
  Open(2);
  for (const Step step : GetParam().steps) {
    Take(step);
  }
  EXPECT_EQ(dispatcher.blockHolder(), GetParam().holder);
  EXPECT_EQ(block.up, GetParam().holder != 0);
  EXPECT_EQ(block.raised.size(), GetParam().raises);
}

// The cases turn on whether the window is recovering. FirstConnectFailed raises once and lowers,
// while FailedRetryKeepsIt raises twice (the connect, then the failed try) and still holds the
// block, because the retry marked a reconnect under way. In AnotherWindowTakesOver connection 2
// makes the second raise and becomes the holder, so closing connection 1 leaves the block up.
INSTANTIATE_TEST_SUITE_P(
    TakeDowns, BlockLifeTest,
    ::testing::Values(
        BlockCase{"Connected", {Step::kConnect}, 1, 1},
        BlockCase{"SwitchedOff", {Step::kConnectUnblocked}, 0, 0},
        BlockCase{"FirstConnectFailed", {Step::kFailedConnect}, 0, 1},
        BlockCase{"UserToggledOff", {Step::kConnect, Step::kToggleOff}, 0, 1},
        BlockCase{"Removed", {Step::kConnect, Step::kRemove}, 0, 1},
        BlockCase{"RetryKeepsIt", {Step::kConnect, Step::kRetryRemove}, 1, 1},
        BlockCase{
            "FailedRetryKeepsIt", {Step::kConnect, Step::kRetryRemove, Step::kFailedConnect}, 1, 2},
        BlockCase{"NextTryReplacesIt",
                  {Step::kConnect, Step::kRetryRemove, Step::kFailedConnect, Step::kRetryRemove,
                   Step::kConnect},
                  1,
                  3},
        BlockCase{"NextTryWithoutBlockLowersIt",
                  {Step::kConnect, Step::kRetryRemove, Step::kConnectUnblocked},
                  0,
                  1},
        BlockCase{"GivingUpLowersIt",
                  {Step::kConnect, Step::kRetryRemove, Step::kFailedConnect, Step::kRemove},
                  0,
                  2},
        BlockCase{"RetryingWindowClosed", {Step::kConnect, Step::kRetryRemove, Step::kClose}, 0, 1},
        BlockCase{"OwnerClosed", {Step::kConnect, Step::kClose}, 0, 1},
        BlockCase{"AnotherWindowTakesOver",
                  {Step::kConnect, Step::kRetryRemove, Step::kOtherConnects, Step::kClose},
                  2,
                  2},
        BlockCase{"Shutdown", {Step::kConnect, Step::kShutdown}, 0, 1}),
    [](const ::testing::TestParamInfo<BlockCase>& test) { return std::string(test.param.name); });

TEST_F(AgentDispatcherTest, AnAuthorityThatCannotAnswerAllowsNothingButTheHoldersOwnTakeDown) {
  const Peer user{100, 1000, 1};  // not root: the authority decides for it
  dispatcher.Open(1, user);
  BringUp(1);
  Run(1, channel::method::kRemoveTunnel, 0, EncodableMap{{channel::arg::kRetry, "1"}});
  ASSERT_EQ(dispatcher.blockHolder(), 1u) << "the reconnect keeps its block";

  // polkit is gone: the next try is neither allowed nor refused, and nothing is done.
  authority.decision = Authority::Decision::kUnavailable;
  const int askedBefore = authority.asked;
  EXPECT_EQ(*SendRefused(1, channel::method::kModifyTunnel), channel::error::kAuthorityUnavailable);
  EXPECT_TRUE(agent.pending.empty());
  EXPECT_THAT(journal.str(), ::testing::HasSubstr("could not be checked for modifyTunnel"));
  dispatcher.Open(2, user);
  EXPECT_EQ(*SendRefused(2, channel::method::kRemoveTunnel), channel::error::kAuthorityUnavailable)
      << "another window may not take the block down unasked";
  EXPECT_TRUE(block.up);

  // Giving up: the holder takes its own block down without asking anyone.
  const int askedBeforeGiveUp = authority.asked;
  Run(1, channel::method::kRemoveTunnel, 0);
  EXPECT_EQ(authority.asked, askedBeforeGiveUp);
  // The refused calls did raise the counter, so the unchanged count for the give-up shows that no
  // check was made.
  EXPECT_GT(askedBeforeGiveUp, askedBefore);
  EXPECT_FALSE(block.up);
  EXPECT_EQ(dispatcher.blockHolder(), 0u);
}

TEST_F(AgentDispatcherTest, AWindowGoneAfterOnlyWritingItsConfigurationIsTakenDownOnce) {
  Open(1);
  // No toggle follows: writing the configuration is enough to own the tunnel, so closing has to
  // clean up.
  Run(1, channel::method::kModifyTunnel, 1, Grant());
  ASSERT_EQ(dispatcher.owner(), 1u);
  dispatcher.Close(1);
  AgentAnswers(1);  // no tunnel service to remove: "not removed"
  EXPECT_TRUE(agent.pending.empty()) << "no second take-down";
  EXPECT_EQ(dispatcher.owner(), 0u);
  EXPECT_EQ(dispatcher.queued(), 0u);
}

// Across a restart: the stopping run keeps a connected window's block when asked, and the next
// run keeps it until that window's own block replaces it, or lowers it at the limit.
TEST_F(AgentDispatcherTest, AStoppingRunKeepsAConnectedWindowsBlockWhenAsked) {
  Open(1);
  BringUp(1);
  // The second argument asks for the block to be kept for the next run, and the test expects true
  // in return; the take-down of the tunnel itself may still go to the agent. The Shutdown case
  // above passes no such flag and loses its block.
  EXPECT_TRUE(dispatcher.Shutdown([] {}, true));
  while (!agent.pending.empty()) {
    AgentAnswers(0);
  }
  EXPECT_TRUE(block.up);
  EXPECT_EQ(block.lowered, 0);
}

TEST_F(AgentDispatcherTest, AKeptBlockStaysUntilAWindowsOwnReplacesIt) {
  dispatcher.ClearLeftovers(true);
  AgentAnswers(0);
  EXPECT_EQ(block.lowered, 0) << "clearing the tunnel leaves the kept block";
  Open(1);
  // A recovering window may ask for this before its new connect; the kept block must survive it,
  // or traffic would be unblocked until BringUp.
  Run(1, channel::method::kRemoveTunnel, 0, EncodableMap{{channel::arg::kRetry, "1"}});
  EXPECT_EQ(block.lowered, 0);
  BringUp(1);
  EXPECT_EQ(dispatcher.blockHolder(), 1u) << "the window's own block replaced it";
  // The kept block was replaced in BringUp, so the release finds nothing of its own to lower.
  dispatcher.ReleaseKeptBlock();
  EXPECT_TRUE(block.up) << "the limit no longer concerns it";
}

TEST_F(AgentDispatcherTest, AKeptBlockNoWindowTakesOverIsLoweredAtTheLimit) {
  dispatcher.ClearLeftovers(true);
  AgentAnswers(0);
  dispatcher.ReleaseKeptBlock();
  EXPECT_EQ(block.lowered, 1);
  EXPECT_EQ(dispatcher.blockHolder(), 0u);
}

TEST_F(AgentDispatcherTest, TheBlockRisesBeforeTheTunnelStarts) {
  Open(1);
  Run(1, channel::method::kModifyTunnel, 1, Grant());
  // Send leaves the toggle unanswered, which gives the test a look at the moment between raising
  // the block and starting the tunnel.
  Send(1, channel::method::kToggleTunnel);
  ASSERT_EQ(agent.pending.size(), 1u);
  EXPECT_TRUE(block.up) << "up while the agent starts the tunnel";
  AgentAnswers(1);
  EXPECT_EQ(dispatcher.blockHolder(), 1u);
  // Stopping the tunnel raises nothing.
  Run(1, channel::method::kToggleTunnel, 0);
  EXPECT_EQ(block.raised.size(), 1u);
  EXPECT_FALSE(block.up);
}

TEST_F(AgentDispatcherTest, ABlockThatCannotRiseFailsTheConnectAndStartsNoTunnel) {
  Open(1);
  Open(2);
  // A first connect, and a recovery's next try under the block it kept.
  for (const bool recovering : {false, true}) {
    // Reset for the second round, where BringUp needs a raise that works before the next one is
    // refused.
    block.refuse = false;
    if (recovering) {
      BringUp(1);
      Run(1, channel::method::kRemoveTunnel, 0, EncodableMap{{channel::arg::kRetry, "1"}});
      ASSERT_TRUE(block.up);
    }
    block.refuse = true;
    Run(1, channel::method::kModifyTunnel, 1, Grant());
    const auto refused = SendRefused(1, channel::method::kToggleTunnel);
    EXPECT_EQ(*refused, channel::error::kBlockFailed) << recovering;
    // The agent is never asked to start the tunnel; the service clears what the try left.
    ASSERT_EQ(agent.pending.size(), 1u);
    EXPECT_EQ(agent.pending.front().call.method, channel::method::kRemoveTunnel);
    AgentAnswers(0);
    // In the second round the kept block was up and the refused Raise did not touch it, so only a
    // Lower can have cleared this.
    EXPECT_FALSE(block.up) << recovering;
    EXPECT_EQ(dispatcher.tunnelState(), state::kDown);
    EXPECT_EQ(dispatcher.owner(), 0u) << "the window owns no tunnel";
  }
  EXPECT_THAT(journal.str(),
              ::testing::HasSubstr("<3>tarvonethd: the traffic block could not be raised"));
  // Without the block asked for, the same window's connect goes ahead.
  Run(1, channel::method::kModifyTunnel, 1, Grant("203.0.113.7", "0"));
  Send(1, channel::method::kToggleTunnel);
  EXPECT_EQ(agent.pending.size(), 1u);
}

TEST_F(AgentDispatcherTest, LeftoversAreRemovedAfterEachTakeDownOnceNoTunnelProgramRuns) {
  programPid = 0;
  dispatcher.ClearLeftovers();
  AgentAnswers(0);
  EXPECT_EQ(leftoversRemoved, 1) << "at the service's start";

  Open(1);
  programPid = 4242;
  BringUp(1);
  EXPECT_EQ(leftoversRemoved, 1) << "a tunnel coming up leaves nothing over";
  // The answer 1 means not removed, and programPid is still 4242, so the leftovers must stay.
  Run(1, channel::method::kRemoveTunnel, 1);
  EXPECT_EQ(leftoversRemoved, 1) << "a program that would not stop still holds its tunnel";

  programPid = 0;
  struct Case {
    const char* takeDown;
    EncodableValue argument;
    std::int32_t answer;
  };
  // Answers of 0 and 1 both count as long as programPid is 0: the count goes from 1 to 2, 3 and 4.
  // Taking before ahead of BringUp also shows that connecting removes nothing.
  for (const Case& c :
       {Case{channel::method::kToggleTunnel, {}, 0}, Case{channel::method::kRemoveTunnel, {}, 1},
        Case{channel::method::kRemoveTunnel, EncodableMap{{channel::arg::kRetry, "1"}}, 0}}) {
    const int before = leftoversRemoved;
    BringUp(1);
    Run(1, c.takeDown, c.answer, c.argument);
    EXPECT_EQ(leftoversRemoved, before + 1) << c.takeDown << " answered " << c.answer;
  }
}

TEST_F(AgentDispatcherTest, TheBlockCarriesTheGrantsValuesAndALeftoverOneIsCleared) {
  dispatcher.ClearLeftovers();
  AgentAnswers(0);
  // Without the keep flag, the start lowers the block even though this dispatcher never raised
  // one.
  EXPECT_EQ(block.lowered, 1) << "a crash may have left the block up";
  EXPECT_THAT(journal.str(), ::testing::HasSubstr("<6>tarvonethd: traffic block lowered"));

  Open(1);
  BringUp(1, Grant("203.0.113.7", nullptr, "1"));
  ASSERT_EQ(block.raised.size(), 1u);
  const BlockRules& rules = block.raised[0];
  EXPECT_EQ(rules.interfaceName, "trv0000abcd");
  EXPECT_EQ(rules.dnsAddress, "10.7.0.1");
  EXPECT_EQ(rules.endpointAddress, "203.0.113.7");
  EXPECT_EQ(rules.endpointPort, 51820);
  // Split from "[2001:db8::443]:8443": the brackets are dropped and 8443 becomes the port.
  EXPECT_EQ(rules.controllerAddress, "2001:db8::443");
  EXPECT_EQ(rules.controllerPort, 8443);
  EXPECT_TRUE(rules.allowLocalNetwork);
  EXPECT_THAT(journal.str(), ::testing::HasSubstr("traffic block raised"));
}

}  // namespace
}  // namespace service
