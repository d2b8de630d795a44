/*
 * Calls the tunnel methods through the message channel, as the app would, and checks the integer
 * answer together with its traces: conn.conf, the console lines, the day's log and the debugger
 * messages. The fixture registers the handlers on a messenger whose runner is driven by hand, so
 * nothing is delivered until Call pumps it. Call runs the agent's loop as well, because starting
 * and stopping the tunnel waits for the service. The kModifyTunnel tests deal with accepted,
 * refused and unwritable configurations; the toggle and remove tests run the stub service.
 */
#include "agent/tunnel_methods.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "agent/agent_channel.h"
#include "contract/agent_contract.h"
#include "engine/method_channel.h"
#include "engine/queued_messenger.h"
#include "engine/testing/manual_task_runner.h"
#include "support/agent_fixture.h"

namespace agent {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace arg = contract::agent_channel::arg;
namespace method = contract::agent_channel::method;

const std::string kServerKey = "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=";

// A server record as the app writes it.
std::string ServerJson(const std::string& port = "51820", const std::string& dns = "\"1.1.1.1\"") {
  // `port` and `dns` are pasted in as raw JSON, so the caller supplies any quotes: 51820 gives a
  // number, "\"51820\"" a text and 51820.9 a fraction.
  return R"({"idx":3,"server_name":"Seoul 1","country_code":"KR","public_ip":"203.0.113.7",)"
         R"("dns":)" +
         dns + R"(,"port":)" + port + R"(,"public_key":")" + kServerKey + R"("})";
}

// The server record travels as a text holding JSON inside the argument map, so it has to be parsed
// a second time by the method.
EncodableValue Grant(const std::string& serverInfo, const std::string& privateIp = "10.7.0.2") {
  return EncodableMap{{arg::kPrivateIp, privateIp}, {arg::kServerInfo, serverInfo}};
}

class TunnelMethodsTest : public test_support::AgentFixture {
 protected:
  // The members below are already built when this body runs, so the handlers are in place before a
  // test makes its first call.
  TunnelMethodsTest() { RegisterAgentChannel(messenger, context); }

  // Calls through the channel and returns the one integer answer.
  std::int32_t Call(const std::string& method, EncodableValue argument = {}) {
    // A list rather than a single value, so that a method answering twice is caught by the size
    // check.
    std::vector<MethodResponse> replies;
    engine::MethodChannel channel(messenger, contract::agent_channel::kName);
    channel.InvokeMethod(method, std::move(argument),
                         [&replies](MethodResponse r) { replies.push_back(std::move(r)); });
    // A method that waits for the service answers from the agent's loop.
    loop.RunUntil(
        [&] {
          // Queued messages are delivered before each look at the replies; without this neither
          // the call nor its answer would ever arrive. A call that gets no answer ends after 30
          // seconds and fails the size check.
          runner.RunUntilIdle();
          return !replies.empty();
        },
        std::chrono::seconds(30));
    EXPECT_EQ(replies.size(), 1u);
    // Null when there is no reply or the answer has another type. The test is then marked as
    // failed and goes on with -1 instead of reading through a null pointer.
    const auto* value = replies.empty() ? nullptr : replies[0].value.GetIf<std::int32_t>();
    EXPECT_NE(value, nullptr) << method << " answers a 32-bit integer";
    return value ? *value : -1;
  }

  engine::testing::ManualTaskRunner runner;
  // Holds on to `runner`, so it must be declared after it.
  engine::QueuedMessenger messenger{runner};
};

TEST_F(TunnelMethodsTest, ModifyTunnelWritesTheConfigurationAndPrintsNoSecret) {
  EXPECT_EQ(Call(method::kModifyTunnel, Grant(ServerJson())), 1);
  // The same key must turn up in the file and in none of the console lines, so it is fetched here
  // for both checks.
  const std::string privateKey = identity.LoadPrivateKey().reveal();
  const auto lines = TakeConsoleLines();
  ASSERT_FALSE(lines.empty());
  // The keys are in alphabetical order although the record began with idx: the line is printed
  // from the parsed record and is not the incoming text.
  EXPECT_EQ(lines[0],
            "server info : {\"country_code\":\"KR\",\"dns\":\"1.1.1.1\",\"idx\":3,\"port\":51820,"
            "\"public_ip\":\"203.0.113.7\",\"public_key\":\"" +
                kServerKey + "\",\"server_name\":\"Seoul 1\"}");
  // Only a superset is asked for, since making the key pair on first use prints lines of its own.
  EXPECT_THAT(lines,
              ::testing::IsSupersetOf({std::string("INTERFACE"), std::string("10.7.0.2/1.1.1.1"),
                                       std::string("Peer"), kServerKey + "/203.0.113.7/51820",
                                       "dir : " + ConfigPath().string()}));
  for (const auto& line : lines) {
    EXPECT_THAT(line, ::testing::Not(HasSubstr(privateKey)));
  }
  const std::string config = test_support::ReadUtf16Le(ConfigPath());
  EXPECT_THAT(config, HasSubstr("PrivateKey = " + privateKey + "\n"));
  EXPECT_THAT(config, HasSubstr("Endpoint = 203.0.113.7:51820\n"));
  EXPECT_TRUE(std::filesystem::exists(LogFile())) << "the call opened the day's log";
  EXPECT_EQ(LogText(), "") << "and wrote nothing to it";
}

TEST_F(TunnelMethodsTest, ModifyTunnelAnswersZeroForMissingOrMalformedInput) {
  struct Case {
    const char* what;
    EncodableValue argument;
    // Shows how far the call got: a bad argument map or an empty server_info is turned away before
    // the log is opened, a bad record or value after it.
    bool opensLog;
  };
  const std::vector<Case> cases = {
      {"empty server_info", Grant(""), false},
      {"no private_ip", EncodableMap{{arg::kServerInfo, ServerJson()}}, false},
      {"not a map", EncodableValue("10.7.0.2"), false},
      {"private_ip not a text",
       EncodableMap{{arg::kPrivateIp, 7}, {arg::kServerInfo, ServerJson()}}, false},
      {"not JSON", Grant("{not json"), true},
      {"not an object", Grant("[1,2]"), true},
      {"port as text", Grant(ServerJson("\"51820\"")), true},
      {"port out of range", Grant(ServerJson("70000")), true},
      {"port zero", Grant(ServerJson("0")), true},
      {"dns missing",
       Grant(R"({"public_ip":"203.0.113.7","port":1,"public_key":")" + kServerKey + "\"}"), true},
      {"line break in dns", Grant(ServerJson("51820", R"("1.1.1.1\nPostUp = id")")), true},
      {"line break in address", Grant(ServerJson(), "10.7.0.2\r\n[Peer]"), true},
  };
  // The rows share one fixture, and a log file stays once it is opened. Rows with opensLog false
  // must therefore come before the first row with true.
  for (const auto& c : cases) {
    EXPECT_EQ(Call(method::kModifyTunnel, c.argument), 0) << c.what;
    EXPECT_FALSE(std::filesystem::exists(ConfigPath())) << c.what;
    EXPECT_EQ(std::filesystem::exists(LogFile()), c.opensLog) << c.what;
  }
}

TEST_F(TunnelMethodsTest, ALineBreakInARecordForgesNoConsoleLine) {
  struct Case {
    const char* what;
    std::string serverInfo;
    // The field name expected in the debugger message, which tells that the intended value was
    // refused and not another one.
    const wchar_t* invalid;
  };
  // A raw string, so each \r and \n is still a JSON escape of two characters. They become real
  // line breaks only when the record is parsed, and would then look like the agent's own INTERFACE
  // and Peer lines.
  const std::string forged = R"(\r\nPeer\r\nforged\nINTERFACE\n10.7.0.2/6.6.6.6)";
  const Case cases[] = {
      {"dns", ServerJson("51820", "\"1.1.1.1" + forged + "\""), L"DNS"},
      {"public_ip",
       R"({"dns":"1.1.1.1","port":51820,"public_key":")" + kServerKey +
           R"(","public_ip":"203.0.113.7)" + forged + "\"}",
       L"Endpoint"},
  };
  identity.LoadPrivateKey();  // the key pair made first, with its own lines
  // Throws away the key pair's lines, so that each call below can be held to exactly one line.
  TakeConsoleLines();
  for (const auto& c : cases) {
    EXPECT_EQ(Call(method::kModifyTunnel, Grant(c.serverInfo)), 0) << c.what;
    const auto lines = TakeConsoleLines();
    // The server info line comes before the check of the values; the INTERFACE and Peer lines must
    // not appear for a refused record.
    ASSERT_EQ(lines.size(), 1u) << c.what << ": only the server info line, not\n"
                                << ::testing::PrintToString(lines);
    EXPECT_THAT(lines[0], ::testing::StartsWith("server info : {"));
    EXPECT_THAT(lines[0], HasSubstr(R"(\r\nPeer\r\nforged\n)")) << "escaped by the dump";
    EXPECT_FALSE(std::filesystem::exists(ConfigPath())) << c.what;
    EXPECT_EQ(debugger.Count(std::wstring(L"Invalid TunnelConfig value : ") + c.invalid + L"\n"), 1)
        << c.what;
    // Emptied so that each row counts only its own messages.
    debugger.messages.clear();
  }
}

TEST_F(TunnelMethodsTest, TheServerInfoLineEscapesWhatCouldBreakOrSteerTheLine) {
  // NEL, a CSI, a line separator and DEL in the name of an otherwise good record; the Korean
  // name stays as it is.
  const std::string record =
      R"({"dns":"1.1.1.1","port":51820,"public_ip":"203.0.113.7","public_key":")" + kServerKey +
      "\",\"server_name\":\"\xec\x84\x9c\xec\x9a\xb8 a\xc2\x85" + "b\xc2\x9b" + "c\xe2\x80\xa8" +
      "d\x7f\"}";
  // The name is not among the values written to conn.conf, so odd characters in it do not refuse
  // the record; they matter only to the printed line.
  EXPECT_EQ(Call(method::kModifyTunnel, Grant(record)), 1);
  const auto lines = TakeConsoleLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0],
            "server info : {\"dns\":\"1.1.1.1\",\"port\":51820,\"public_ip\":"
            "\"203.0.113.7\",\"public_key\":\"" +
                kServerKey +
                "\",\"server_name\":\"\xec\x84\x9c\xec\x9a\xb8 "
                "a\\u0085b\\u009bc\\u2028d\\u007f\"}");
  // Parsing what follows the prefix must give back the original name, so the escaping changes how
  // the line looks and not what it says.
  const auto parsed = nlohmann::json::parse(lines[0].substr(std::string("server info : ").size()));
  EXPECT_EQ(parsed.at("server_name"),
            "\xec\x84\x9c\xec\x9a\xb8 a\xc2\x85"
            "b\xc2\x9b"
            "c\xe2\x80\xa8"
            "d\x7f")
      << "still the same JSON";
}

TEST_F(TunnelMethodsTest, AConfigurationThisComputerWillNotTakeIsItsOwnAnswer) {
  // Something that is no file stands where conn.conf goes: good values, and still no file.
  std::filesystem::create_directories(ConfigPath() / "held");
  EXPECT_EQ(Call(method::kModifyTunnel, Grant(ServerJson())),
            contract::agent_channel::modify_tunnel::kWriteFailed);
  EXPECT_TRUE(std::filesystem::is_directory(ConfigPath()));
  // Values without their syntax are refused before anything is written.
  EXPECT_EQ(Call(method::kModifyTunnel, Grant(ServerJson("\"x\""))),
            contract::agent_channel::modify_tunnel::kNotWritten);
}

TEST_F(TunnelMethodsTest, AFractionalPortIsCutTowardZero) {
  // Cutting 51820.9 gives 51820; rounding would give 51821 and a different endpoint.
  EXPECT_EQ(Call(method::kModifyTunnel, Grant(ServerJson("51820.9"))), 1);
  EXPECT_THAT(test_support::ReadUtf16Le(ConfigPath()), HasSubstr("Endpoint = 203.0.113.7:51820\n"));
}

TEST_F(TunnelMethodsTest, ToggleTunnelStartsThenStops) {
  ASSERT_EQ(Call(method::kModifyTunnel, Grant(ServerJson())), 1);
  // Clears the lines of the modify call, so that the first line taken after the toggle is the
  // toggle's own.
  TakeConsoleLines();

  EXPECT_EQ(Call(method::kToggleTunnel), 1);
  EXPECT_EQ(TakeConsoleLines()[0], "tunnel start");
  // Only the beginning of the log is fixed here: the service is not there yet, so the first toggle
  // installs it, with the program path in quotes.
  EXPECT_THAT(LogText(),
              ::testing::StartsWith("ServiceStatus last = 1\n"
                                    "tunnelConnectInstallServiceProc serviceName = TRVPN\n"
                                    "InstallServiceProc displayName = TRVPN\n"
                                    "InstallServiceProc exePath = \"" +
                                    (program / "TRVPNCmd").string() + "\" /service\n"));

  EXPECT_EQ(Call(method::kToggleTunnel), 0);
  EXPECT_EQ(TakeConsoleLines()[0], "tunnel stop");
  // Stopping also deletes the configuration, private key included, so another kModifyTunnel is
  // needed to have the file again.
  EXPECT_FALSE(std::filesystem::exists(ConfigPath()));
  // Removing answers 0 when it took a tunnel down; 1 covers both "none was there" and, in the next
  // test, "it is still up".
  EXPECT_EQ(Call(method::kRemoveTunnel), 1) << "nothing left to remove";
}

TEST_F(TunnelMethodsTest, AnswersTellWhetherTheTunnelIsUpAfterTheCall) {
  // Waits for a state change now give up after 300 ms, so the stop that never comes does not hold
  // up the test. The changed settings must be put into the context before the calls that are to
  // use them.
  settings.stateChangeTimeout = std::chrono::milliseconds(300);
  context.tunnel = settings;

  SetStubMode("exit");
  EXPECT_EQ(Call(method::kToggleTunnel), 0) << "a failed connect leaves it down";

  SetStubMode("stubborn");
  EXPECT_EQ(Call(method::kToggleTunnel), 1);
  // The stubborn stub ignores the stop, the wait runs out, and the answer reports the tunnel as
  // still up instead of the stop that was asked for.
  EXPECT_EQ(Call(method::kToggleTunnel), 1) << "a stop that does not happen leaves it up";
  EXPECT_EQ(Call(method::kRemoveTunnel), 1);
}

TEST_F(TunnelMethodsTest, RemoveTunnelTakesARunningTunnelDown) {
  // No kModifyTunnel comes first: with the stub, the toggle answers 1 even though no configuration
  // was written.
  ASSERT_EQ(Call(method::kToggleTunnel), 1);
  EXPECT_EQ(Call(method::kRemoveTunnel), 0);
  // The removed service must be gone completely by now; one still marked for deletion would block
  // the new installation.
  EXPECT_EQ(Call(method::kToggleTunnel), 1) << "a fresh start works right after";
  EXPECT_EQ(Call(method::kRemoveTunnel), 0);
}

}  // namespace
}  // namespace agent
