// The main screen's flows against the demo controller on 127.0.0.1 and a test agent on the
// agent channel: loading the server list, connecting and disconnecting, and their failures.
#include "app/main/vpn_main_state.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <memory>

#include "app/main/connection_notices.h"
#include "app/main/service_status_watch.h"
#include "app/support/demo_controller_process.h"
#include "app/support/qt_test_application.h"
#include "app/support/test_agent.h"
#include "app/support/test_clients.h"
#include "contract/agent_contract.h"
#include "contract/service_status_contract.h"
#include "engine/method_channel.h"
#include "support/temp_dir.h"

namespace app {

// GoogleTest finds this printer by argument-dependent lookup, so it has to sit in the namespace of
// Dialog. Without it a failed comparison would not show the texts of the dialogs.
void PrintTo(const Dialog& dialog, std::ostream* out) {
  *out << (dialog.title + " | " + dialog.message + (dialog.isExit ? " (exit)" : "")).toStdString();
}

}  // namespace app

namespace {

namespace method = contract::agent_channel::method;
namespace agent_error = contract::agent_channel::error;
namespace tunnel_state = contract::agent_channel::tunnel_state;

using app::Server;
using app::VPNMainState;
using nlohmann::json;
using test_support::DemoControllerProcess;
using test_support::TestAgent;

// What the agent answers when asked for the device's identity. The same id and key are spelled out
// again in the expected request body and in the expected log lines, so a change here must be made
// there too.
constexpr char kClientInfo[] = R"({"device_id":"0b7c3a52-1f6e-4a8e-9d1a-3c5e7f9a1b2c",)"
                               R"("public_key":"YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWE="})";
constexpr char kLog[] = "tarvoneth.app.main";
// A stalled transfer is given up after the short limit; the demo controller's delay knob
// stalls for several times as long.
constexpr std::chrono::milliseconds kShortTimeout{500};
// The client's own default limit, used wherever a test is not about a timeout, so that a slow
// machine does not turn into a failure.
constexpr std::chrono::milliseconds kLongTimeout = app::ControllerClient::kControllerTimeout;

// The address and port are what a Server built in the tests repeats; name and public_ip are the
// two that decide whether a last server counts as the same one.
json serverEntry(const char* idx, const char* name, const char* country, const char* ip) {
  return {{"idx", idx},
          {"server_name", name},
          {"country_code", country},
          {"public_ip", ip},
          {"dns", "10.77.0.1"},
          {"port", 51820},
          {"public_key", "dGhpcyBpcyB0aGUgc2VydmVyJ3MgcHVibGljIGtleSE="},
          {"server_status", 3},
          {"interface", std::string("trv") + idx}};
}

// Two servers with the same name in different places, then another: Seoul is first.
json twoSeouls(json faults = json::object()) {
  // The faults object is keyed by request path and says how the demo controller misbehaves there;
  // an empty object leaves it answering normally. The order of the servers matters, because the
  // first one is what the state falls back to.
  return {{"servers",
           {serverEntry("1", "Seoul", "kr", "203.0.113.10"),
            serverEntry("2", "Tokyo", "jp", "203.0.113.20"),
            serverEntry("3", "Seoul", "kr", "198.51.100.7")}},
          {"faults", std::move(faults)}};
}

// A loopback address where nothing listens.
QString closedHost() {
  // Listening without naming a port lets the system choose a free one. The server is destroyed on
  // return, which closes the port again, so connecting to the address that was handed out is
  // refused.
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost)) {
    return {};
  }
  return QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
}

app::ControllerClient clientFor(const QString& host, std::chrono::milliseconds timeout) {
  return app::ControllerClient(
      host, test_support::trustingTestCa(), [] { return QStringLiteral("en_US"); }, timeout);
}

app::Dialog dialog(const QString& title, const QString& message, bool isExit = false) {
  return {title, message, isExit};
}

// The dialogs a run leaves open, in the language of the texts given.
using Dialogs = std::function<QList<app::Dialog>(const app::AppLocalizations&)>;
// Expected dialogs are functions of the texts, so one row of a table serves for each language it
// is run in.
Dialogs none() {
  return [](const app::AppLocalizations&) { return QList<app::Dialog>{}; };
}
// For texts that do not depend on the language, such as a status code and its reason phrase. The
// lambda copies both strings, since it is called long after this function has returned.
Dialogs fixed(const QString& title, const QString& message) {
  return [=](const app::AppLocalizations&) { return QList<app::Dialog>{dialog(title, message)}; };
}
// "Error" with a message of the controller's own.
Dialogs refusal(const QString& message) {
  // The title is translated but the message is passed through as the controller wrote it.
  return [=](const app::AppLocalizations& texts) {
    return QList<app::Dialog>{dialog(texts.error(), message)};
  };
}
// "Error" with one of the texts' messages.
Dialogs error(QString (app::AppLocalizations::*message)() const) {
  // Taking a pointer to the getter instead of its text delays the lookup until the language under
  // test is known: the same row expects the English sentence in one run and the Korean one in the
  // next.
  return [=](const app::AppLocalizations& texts) {
    return QList<app::Dialog>{dialog(texts.error(), (texts.*message)())};
  };
}

// Every case in every language.
template <typename Case, std::size_t N>
std::vector<std::pair<const Case&, const char*>> cartesian(
    const Case (&cases)[N], std::initializer_list<const char*> languages) {
  // The pairs refer to the cases and do not copy them, so the array must outlive the returned
  // vector. Two cases in two languages give four pairs, with the languages of one case next to
  // each other.
  std::vector<std::pair<const Case&, const char*>> all;
  for (const Case& c : cases) {
    for (const char* language : languages) {
      all.emplace_back(c, language);
    }
  }
  return all;
}

// Holds what the flows share: the scripted agent, the texts, the recording tray and the recovery
// policy. A test starts its own controller, builds a state from these parts, runs a flow and then
// compares four things: the agent's calls, the controller's requests, the dialogs and the tray.
// States keep pointers to the tray and the texts, so they must be gone before the fixture is; as
// locals of the test body they are.
class VPNMainStateFlows : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::ensureQtApplication();
    scriptAnAgentThatConnects();
  }

  // A tunnel's watch is a call that waits: it is answered (or its answer delivered) here, so
  // that no flow is left waiting for a reply when the test ends.
  void TearDown() override {
    // Answering with "down" ends a watch that is still held; the wait after it runs the event loop
    // so that the answer reaches its flow.
    agent.answerHeld(std::int32_t{contract::agent_channel::tunnel_state::kDown});
    QTest::qWait(50);
  }

  // The reset drops both the scripted replies and the recorded calls, so a loop can call this at
  // the top of each pass and start from an empty record. A script's last reply serves for further
  // calls as well, which is why one entry per method is enough even for flows that reconnect.
  void scriptAnAgentThatConnects() {
    agent.reset();
    agent.on(method::kGetLastServerInfo, {TestAgent::text("")});
    agent.on(method::kGetClientInfo, {TestAgent::text(kClientInfo)});
    agent.on(method::kModifyTunnel, {TestAgent::integer(1)});
    agent.on(method::kToggleTunnel, {TestAgent::integer(1)});
  }

  static std::size_t connectRequests(const DemoControllerProcess& controller) {
    // Counts over the controller's whole life, not since the last call. A test that has already
    // connected therefore notes the number first and compares against it afterwards.
    const std::vector<json> requests = controller.requests();
    return std::size_t(std::count_if(requests.begin(), requests.end(), [](const json& request) {
      return request.at("path") == "/connect/active";
    }));
  }

  // The state with the controller at `controllerHost` and the probe at `probeHost` (the
  // controller's own root page unless given).
  std::unique_ptr<VPNMainState> stateFor(const QString& controllerHost, QString probeHost = {},
                                         std::chrono::milliseconds controllerTimeout = kLongTimeout,
                                         std::chrono::milliseconds probeTimeout = kLongTimeout,
                                         const app::Localization* texts = nullptr) {
    // The members are filled by position. The null before the recovery policy is the place of the
    // user settings, so states made here run without any; tests about settings fill in their own
    // collaborators. A test that wants another recovery policy must change the fixture's before
    // calling this.
    return std::make_unique<VPNMainState>(VPNMainState::Collaborators{
        app::AgentClient(agent.messenger()),
        clientFor(controllerHost, controllerTimeout),
        clientFor(probeHost.isEmpty() ? controllerHost : probeHost, probeTimeout),
        [] { return QStringLiteral("1.1.0"); },
        nullptr,
        &tray,
        texts ? texts : &l10n,
        nullptr,
        recovery,
    });
  }

  // A state whose server list has loaded.
  std::unique_ptr<VPNMainState> loadedState(const DemoControllerProcess& controller) {
    // EXPECT is used because GoogleTest's ASSERT macros return without a value and so cannot stand
    // in a function that returns one. A failed load is recorded here, and the test goes on with
    // the state as it is.
    auto state = stateFor(controller.host());
    test_support::await(state->loadServerList());
    EXPECT_FALSE(state->isLoading());
    return state;
  }

  // Generous: under the sanitizers on a loaded machine a flow's TLS exchanges alone can take
  // seconds; a condition that holds ends the wait at once.
  static bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 30000);
  }

  TestAgent agent;
  app::Localization l10n{QStringLiteral("en")};
  app::RecordingSystemTray tray;
  // Recovery in a test's time.
  contract::RecoveryPolicy recovery{std::chrono::milliseconds(10), std::chrono::milliseconds(40),
                                    3};
};

TEST_F(VPNMainStateFlows, LoadingChoosesTheLastServerOnlyWhenNameAndAddressBothMatch) {
  const Server tokyo("2", "Tokyo", "jp", "203.0.113.20", "10.77.0.1", 51820, "k");
  const Server seoulElsewhere("9", "Seoul", "kr", "192.0.2.99", "10.77.0.1", 51820, "k");
  const Server secondSeoul("3", "Seoul", "kr", "198.51.100.7", "10.77.0.1", 51820, "k");
  const struct {
    const char* name;
    TestAgent::Reply lastServer;
    QString chosenIdx;
  } cases[] = {
      {"no last server", TestAgent::text(""), "1"},
      {"the last server listed", TestAgent::text(tokyo.toJson().dump()), "2"},
      {"same name, other address", TestAgent::text(seoulElsewhere.toJson().dump()), "1"},
      {"same name, the second one's address", TestAgent::text(secondSeoul.toJson().dump()), "3"},
      {"text that is no JSON", TestAgent::text("{not json"), "1"},
      {"an agent error", TestAgent::error("no-file"), "1"},
  };
  DemoControllerProcess controller(twoSeouls());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the reply of the pass before; the new state below asks for it during its own load.
    agent.on(method::kGetLastServerInfo, {c.lastServer});
    auto state = stateFor(controller.host());
    // A state counts as loading from its construction on, before a load has been asked for.
    ASSERT_TRUE(state->isLoading());

    test_support::await(state->loadServerList());

    EXPECT_FALSE(state->isLoading());
    ASSERT_TRUE(state->serverInfo().has_value());
    EXPECT_EQ(state->serverInfo()->idx(), c.chosenIdx);
    EXPECT_TRUE(state->serverInfo()->isSelected());
    EXPECT_TRUE(state->dialogs().isEmpty());
  }
}

// Runs in two parts over one settings object: first a pick on the list page must be stored, then
// new states must choose from what is stored. The second part shows the order of the match: idx
// first, then name and address together, then the first server listed.
TEST_F(VPNMainStateFlows, TheUsersLastPickIsRememberedAndChosenAgainWhileItIsListed) {
  DemoControllerProcess controller(twoSeouls());
  test_support::TempDir folder;
  const QString file = QString::fromStdString((folder / "settings.conf").string());
  app::UserSettings settings(file);
  // The states made here differ from those of stateFor by the settings pointer in the eighth
  // place; the recovery policy is left at its default.
  const auto stateWithSettings = [&] {
    auto collaborators = VPNMainState::Collaborators{app::AgentClient(agent.messenger()),
                                                     clientFor(controller.host(), kLongTimeout),
                                                     clientFor(controller.host(), kLongTimeout),
                                                     [] { return QStringLiteral("1.1.0"); },
                                                     nullptr,
                                                     &tray,
                                                     &l10n,
                                                     &settings};
    return std::make_unique<VPNMainState>(std::move(collaborators));
  };
  {
    // The user picks Tokyo from the list page.
    auto state = stateWithSettings();
    test_support::await(state->loadServerList());
    EXPECT_EQ(state->serverInfo()->idx(), "1");
    // Stands for the list page: the factory set below returns it, and the push handler plays the
    // user who picks a server there.
    QObject page;
    state->setServerListPage([&page](const std::optional<Server>&) -> QObject* { return &page; });
    int pushes = 0;
    QObject::connect(&state->pages(), &app::Navigator::pushRequested, [&state, &pushes] {
      ++pushes;
      // Queued, so the page closes in a later turn of the event loop and not inside the push that
      // opens it. Both calls of changeServer have returned by then, which means that the second
      // one really meets an open list.
      QMetaObject::invokeMethod(
          &state->pages(),
          [&state] {
            state->pages().pop(QVariant::fromValue(
                Server("2", "Tokyo", "jp", "203.0.113.20", "10.77.0.1", 51820, "k")));
          },
          Qt::QueuedConnection);
    });
    // A second click while the list is open (it slides in under the pointer) opens no second.
    state->changeServer();
    state->changeServer();
    ASSERT_TRUE(waitFor([&] { return state->serverInfo()->idx() == "2"; }));
    EXPECT_EQ(pushes, 1);
  }
  const struct {
    const char* name;
    app::UserSettings::RememberedServer remembered;
    QString chosenIdx;
  } cases[] = {
      {"the pick, by idx", settings.lastServer().value_or(app::UserSettings::RememberedServer{}),
       "2"},
      {"another idx, the same name and address", {"99", "Seoul", "198.51.100.7"}, "3"},
      {"no longer listed", {"99", "Oslo", "192.0.2.1"}, "1"},
  };
  // The first row was read from the settings while the table was built, so it holds the pick made
  // above. If nothing had been stored it would be an empty server, match nothing and choose "1"
  // instead of "2". The second row has an unknown idx and is found by name and address as "3".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.rememberServer(c.remembered);
    auto state = stateWithSettings();
    test_support::await(state->loadServerList());
    EXPECT_EQ(state->serverInfo()->idx(), c.chosenIdx);
    EXPECT_TRUE(state->serverInfo()->isSelected());
  }
}

// Goes through initState, the entry that starts the load without being awaited, so the test has to
// wait for each stage. The run without the choice comes first and must leave the agent unasked to
// start a tunnel.
TEST_F(VPNMainStateFlows, ConnectOnStartConnectsOnceTheListHasLoadedOnlyWhenChosen) {
  DemoControllerProcess controller(twoSeouls());
  for (const bool chosen : {false, true}) {
    SCOPED_TRACE(chosen ? "chosen" : "not chosen");
    // Clears the calls of the pass before; otherwise the check for kToggleTunnel below could be
    // answered by an old entry.
    scriptAnAgentThatConnects();
    test_support::TempDir folder;
    app::UserSettings settings(QString::fromStdString((folder / "settings.conf").string()));
    settings.setConnectOnStart(chosen);
    VPNMainState state(VPNMainState::Collaborators{
        app::AgentClient(agent.messenger()), clientFor(controller.host(), kLongTimeout),
        clientFor(controller.host(), kLongTimeout), [] { return QStringLiteral("1.1.0"); }, nullptr,
        &tray, &l10n, &settings});

    state.initState();
    ASSERT_TRUE(waitFor([&] { return !state.isLoading(); }));
    if (chosen) {
      ASSERT_TRUE(waitFor([&] { return state.isConnected(); }));
    } else {
      // That something does not happen cannot be waited for, so a connect started by mistake gets
      // 300 ms to show itself.
      QTest::qWait(300);
    }
    EXPECT_EQ(state.isConnected(), chosen);
    EXPECT_EQ(agent.methods().contains(method::kToggleTunnel), chosen);
  }
}

// Three kinds of failure end alike: an error status, a refused connection, and a well-formed
// answer whose single entry has an idx and nothing else. The last is not taken for an empty list:
// it raises the same exit dialog as the others.
TEST_F(VPNMainStateFlows, AFailedLoadKeepsTheLoadingViewAndOffersOnlyTheExitDialog) {
  DemoControllerProcess failing(twoSeouls({{"server/list", {{"status", 500}}}}));
  // A list whose only server lacks its members: skipped, so no usable server is left.
  DemoControllerProcess misshapen(
      json{{"faults", {{"server/list", {{"envelope", json::parse(R"({"code":"v-0000",
                                                                     "data":[{"idx":"1"}]})")}}}}}});
  const struct {
    const char* name;
    QString host;
  } cases[] = {
      {"status 500", failing.host()},
      {"nobody listens", closedHost()},
      {"servers without their members", misshapen.host()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    agent.on(method::kGetLastServerInfo, {TestAgent::text("")});
    auto state = stateFor(c.host);

    state->initState();
    ASSERT_TRUE(waitFor([&] { return !state->dialogs().isEmpty(); }));

    EXPECT_TRUE(state->isLoading());
    EXPECT_FALSE(state->serverInfo().has_value());
    EXPECT_EQ(state->dialogs(),
              QList<app::Dialog>{dialog("Error", "Can not connect to server.", /*isExit=*/true)});
    state->toggleVPN();  // nothing to connect to
    // The load asked for the last server and the press added nothing, so no run was started
    // without a server to connect to.
    EXPECT_EQ(agent.methods(), QStringList({method::kGetLastServerInfo}));
    // The next pass compares the complete list of calls again and needs the record empty.
    agent.reset();
  }
}

// What goes wrong around the controller and the probe, besides the controller's answers.
enum class Trouble { kNone, kProbeUnreachable, kProbeStalls, kControllerGone, kConnectStalls };

// Each row describes one run: what the controller and the probe do wrong, what the agent replies,
// and what must come of it. The order of a run can be read from the expected calls: identity,
// grant from the controller, configuration, tunnel, probe. A failure at the controller therefore
// leaves agentCalls empty, a failed configuration leaves kToggleTunnel out, and a failed probe
// adds a second kToggleTunnel that takes the tunnel down again.
TEST_F(VPNMainStateFlows, ConnectFailuresShowTheirDialogAndLeaveItDisconnected) {
  // Replies are given in the order written: {1, 0} for kToggleTunnel brings the tunnel up at the
  // first call and takes it down at the second, the one that follows a failed probe.
  const auto integers = [](std::initializer_list<std::int32_t> values) {
    std::vector<TestAgent::Reply> replies;
    for (const std::int32_t value : values) {
      replies.push_back(TestAgent::integer(value));
    }
    return replies;
  };
  const struct {
    const char* name;
    json faults;
    Trouble trouble;
    std::vector<TestAgent::Reply> modifyTunnel;
    std::vector<TestAgent::Reply> toggleTunnel;
    // An exact list, so an extra call fails the row just as a missing one does.
    QStringList agentCalls;  // after method::kGetClientInfo
    bool connected;
    Dialogs dialogs;
    // Left empty where the row makes no claim about the log; the check is then skipped.
    QString logLine;  // the start of a line the run writes
  } cases[] = {
      {"granted, started and proved",
       {},
       Trouble::kNone,
       integers({1}),
       integers({1}),
       {method::kModifyTunnel, method::kToggleTunnel},
       true,
       none(),
       "tunnel conn result : true"},
      {"503 with its reason phrase",
       {{"connect/active", {{"status", 503}}}},
       Trouble::kNone,
       {},
       {},
       {},
       false,
       fixed("503", "Service Unavailable"),
       ""},
      {"refused with status 200",
       {{"connect/active", {{"envelope", {{"code", "v-1001"}, {"message", "Unknown server."}}}}}},
       Trouble::kNone,
       {},
       {},
       {},
       false,
       refusal("Unknown server."),
       "jsonResPonse : "},
      {"refused with status 400",
       {{"connect/active",
         {{"status", 400}, {"envelope", {{"code", "v-4000"}, {"message", "Bad form."}}}}}},
       Trouble::kNone,
       {},
       {},
       {},
       false,
       refusal("Bad form."),
       ""},
      {"the tunnel does not start",
       {},
       Trouble::kNone,
       integers({1}),
       integers({0}),
       {method::kModifyTunnel, method::kToggleTunnel},
       false,
       error(&app::AppLocalizations::tunnelNotStarted),
       "tunnel conn result : false"},
      {"no configuration written",
       {},
       Trouble::kNone,
       integers({0}),
       {},
       {method::kModifyTunnel},
       false,
       error(&app::AppLocalizations::canNotConnectToServer),
       ""},
      {"the probe answers 404",
       {{"", {{"status", 404}}}},
       Trouble::kNone,
       integers({1}),
       integers({1, 0}),
       {method::kModifyTunnel, method::kToggleTunnel, method::kToggleTunnel},
       false,
       error(&app::AppLocalizations::failCheckConnection),
       "tunnel conn result : true"},
      {"the probe is unreachable",
       {},
       Trouble::kProbeUnreachable,
       integers({1}),
       integers({1, 0}),
       {method::kModifyTunnel, method::kToggleTunnel, method::kToggleTunnel},
       false,
       error(&app::AppLocalizations::vpnServerNoAnswer),
       "Exception"},
      {"the probe stalls",
       {{"", {{"delay_ms", 2000}}}},
       Trouble::kProbeStalls,
       integers({1}),
       integers({1, 0}),
       {method::kModifyTunnel, method::kToggleTunnel, method::kToggleTunnel},
       false,
       error(&app::AppLocalizations::vpnServerNoAnswer),
       "Timeout Exception "},
      {"connect answers no JSON",
       {{"connect/active", {{"body", "<html>busy</html>"}}}},
       Trouble::kNone,
       {},
       {},
       {},
       false,
       error(&app::AppLocalizations::answerNotUnderstood),
       "jsonResPonse : <html>busy</html>"},
      {"the controller is gone",
       {},
       Trouble::kControllerGone,
       {},
       {},
       {},
       false,
       error(&app::AppLocalizations::controllerUnreachable),
       "Exception"},
      {"connect stalls",
       {{"connect/active", {{"delay_ms", 2000}}}},
       Trouble::kConnectStalls,
       {},
       {},
       {},
       false,
       error(&app::AppLocalizations::controllerUnreachable),
       "Timeout Exception "},
      {"the agent refuses to start the tunnel",
       {},
       Trouble::kNone,
       integers({1}),
       {TestAgent::error("service")},
       {method::kModifyTunnel, method::kToggleTunnel},
       false,
       error(&app::AppLocalizations::tunnelNotStarted),
       "platform Exception "},
      {"this computer will not take the configuration",
       {},
       Trouble::kNone,
       integers({contract::agent_channel::modify_tunnel::kWriteFailed}),
       {},
       {method::kModifyTunnel},
       false,
       error(&app::AppLocalizations::configNotWritten),
       "Exception"},
      {"the VPN service does not allow the user",
       {},
       Trouble::kNone,
       {TestAgent::error(agent_error::kNotAuthorized)},
       {},
       {method::kModifyTunnel},
       false,
       error(&app::AppLocalizations::notAuthorized),
       "service Exception not-authorized"},
      {"the VPN service cannot check the user (polkit gone)",
       {},
       Trouble::kNone,
       {TestAgent::error(agent_error::kAuthorityUnavailable)},
       {},
       {method::kModifyTunnel},
       false,
       error(&app::AppLocalizations::authorityUnavailable),
       "service Exception authority-unavailable"},
      {"another user's tunnel is up",
       {},
       Trouble::kNone,
       integers({1}),
       {TestAgent::error(agent_error::kInUse)},
       {method::kModifyTunnel, method::kToggleTunnel},
       false,
       error(&app::AppLocalizations::tunnelInUse),
       "service Exception in-use"},
      {"the traffic block cannot rise",
       {},
       Trouble::kNone,
       integers({1}),
       {TestAgent::error(agent_error::kBlockFailed)},
       {method::kModifyTunnel, method::kToggleTunnel},
       false,
       error(&app::AppLocalizations::trafficBlockFailed),
       "service Exception block-failed"},
      {"the VPN service went away",
       {},
       Trouble::kNone,
       integers({1}),
       {TestAgent::error(agent_error::kServiceUnavailable)},
       {method::kModifyTunnel, method::kToggleTunnel},
       false,
       error(&app::AppLocalizations::serviceNotRunning),
       "service Exception service-unavailable"},
  };
  // One closed address is enough for all runs, as a row uses it only when its trouble is
  // kProbeUnreachable.
  const QString unreachable = closedHost();
  // Nineteen rows in two languages make thirty-eight runs, each with a controller and a state of
  // its own, so no fault carries over.
  for (const auto& [c, language] : cartesian(cases, {"en", "ko"})) {
    SCOPED_TRACE(std::string(c.name) + " in " + language);
    const app::Localization texts{QString::fromLatin1(language)};
    DemoControllerProcess controller(twoSeouls(c.faults));
    // Only the client that is meant to time out gets the limit of 500 ms, against a stall of 2000
    // ms. The other keeps the long limit, so that the failure comes from the stalled exchange and
    // not from a slow one elsewhere in the run.
    auto state = stateFor(
        controller.host(), c.trouble == Trouble::kProbeUnreachable ? unreachable : QString(),
        c.trouble == Trouble::kConnectStalls ? kShortTimeout : kLongTimeout,
        c.trouble == Trouble::kProbeStalls ? kShortTimeout : kLongTimeout, &texts);
    // The list must load first, because a run needs a chosen server. None of the rows puts a fault
    // on the list request, so this step succeeds in each of them.
    test_support::await(state->loadServerList());
    ASSERT_FALSE(state->isLoading());
    if (c.trouble == Trouble::kControllerGone) {
      const QString before = controller.host();
      // The new port could happen to be the old one, and then the controller would not be gone at
      // all. The loop goes on until the address differs from the one the state was built with.
      do {
        controller.restart();  // it comes back on another port
      } while (controller.host() == before);
    }
    // Drops the call that loading made, so the list compared below begins with the run's own first
    // call.
    agent.reset();
    agent.on(method::kGetClientInfo, {TestAgent::text(kClientInfo)});
    agent.on(method::kModifyTunnel, c.modifyTunnel);
    agent.on(method::kToggleTunnel, c.toggleTunnel);
    // Created just before the run, so lines written while the list loaded cannot satisfy the check
    // at the end.
    test_support::LogCapture log(kLog);

    test_support::await(state->runToggleVPN());

    EXPECT_EQ(agent.methods(), QStringList{method::kGetClientInfo} + c.agentCalls);
    EXPECT_EQ(state->isConnected(), c.connected);
    // Holds for success and failure alike: once the run has been awaited, the state is no longer
    // connecting.
    EXPECT_FALSE(state->isConnecting());
    EXPECT_EQ(state->dialogs(), c.dialogs(texts.texts()));
    EXPECT_EQ(tray.icon, c.connected ? "assets/try_on.ico" : "assets/try_off.ico");
    if (!c.logLine.isEmpty()) {
      // The expected text is escaped because it is matched literally, and anchored because it
      // gives only the start of a line; what follows may vary.
      EXPECT_FALSE(log.lines()
                       .filter(QRegularExpression("^" + QRegularExpression::escape(c.logLine)))
                       .isEmpty())
          << log.lines().join('\n').toStdString();
    }
  }
}

// Follows the data of one successful connect from end to end: the identity from the agent goes
// into the request, and the controller's grant goes back to the agent together with the chosen
// server. It is the one test that spells out the request body.
TEST_F(VPNMainStateFlows, AGrantIsWrittenForTheChosenServerBeforeTheTunnelStarts) {
  DemoControllerProcess controller(twoSeouls());
  auto state = loadedState(controller);

  test_support::await(state->runToggleVPN());

  ASSERT_EQ(agent.methods(), QStringList({method::kGetLastServerInfo, method::kGetClientInfo,
                                          method::kModifyTunnel, method::kToggleTunnel}));
  // Index 2 is the kModifyTunnel call, as the comparison above has just established; if that fails
  // the test stops before it indexes.
  const auto* grant = agent.calls()[2].argument.GetIf<engine::EncodableMap>();
  ASSERT_NE(grant, nullptr);
  EXPECT_EQ(*engine::FindText(*grant, contract::agent_channel::arg::kPrivateIp), "10.77.0.2");
  EXPECT_EQ(*engine::FindText(*grant, contract::agent_channel::arg::kServerInfo),
            state->serverInfo()->toJson().dump());
  const std::vector<json> requests = controller.requests();
  ASSERT_EQ(requests.size(), 3u) << "the list, the connect and the probe";
  EXPECT_EQ(requests[2].at("path"), "/");
  // Form encoding turns the closing "=" of the public key into %3D. The server idx is 1 because no
  // last server was known and the first one was chosen, and 1.1.0 comes from the version callback
  // given in stateFor.
  EXPECT_EQ(requests[1].at("body"),
            "device_id=0b7c3a52-1f6e-4a8e-9d1a-3c5e7f9a1b2c"
            "&public_key=YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWE%3D"
            "&os_type=LINUX&vpn_server_idx=1&app_version=1.1.0");
  EXPECT_TRUE(state->isConnected());
  EXPECT_EQ(tray.menu, QStringList({"Disconnect", "", "Show", "Hide", "Exit"}));
}

// The reply to kToggleTunnel is the tunnel's state afterwards, not a success flag: 1 keeps the
// window connected without a dialog, 0 disconnects it. An error also leaves it connected but is
// told. A reply of "not implemented" makes the run ask once more, so that row expects two calls.
TEST_F(VPNMainStateFlows, ADisconnectAsksForTheClientFirstAndBelievesTheAgentsReply) {
  const struct {
    const char* name;
    std::vector<TestAgent::Reply> toggleTunnel;
    QStringList agentCalls;  // after method::kGetClientInfo
    bool connected;
    bool told;  // a failed disconnect is told in a dialog
  } cases[] = {
      {"the tunnel stays up", {TestAgent::integer(1)}, {method::kToggleTunnel}, true, false},
      {"the tunnel goes down", {TestAgent::integer(0)}, {method::kToggleTunnel}, false, false},
      {"an agent error changes nothing",
       {TestAgent::error("service")},
       {method::kToggleTunnel},
       true,
       true},
      {"a missing handler, then down",
       {TestAgent::notImplemented(), TestAgent::integer(0)},
       {method::kToggleTunnel, method::kToggleTunnel},
       false,
       false},
  };
  const QList<app::Dialog> stillUp{
      dialog("Error", "The VPN connection could not be stopped. Try again.")};
  DemoControllerProcess controller(twoSeouls());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scriptAnAgentThatConnects();
    auto state = loadedState(controller);
    test_support::await(state->runToggleVPN());
    // A precondition of the rows: the second runToggleVPN disconnects only because the first one
    // has connected.
    ASSERT_TRUE(state->isConnected());
    // The tunnel's watch (unanswered by this agent) has asked and ended before the disconnect.
    ASSERT_TRUE(waitFor([&] { return agent.methods().contains(method::kWatchTunnel); }));
    // Gives the watch time to finish. Its call would otherwise land in the record after the reset
    // and break the exact comparison.
    QTest::qWait(50);
    // The connect above already counts as one request, so the disconnect is measured against this
    // number and not against zero.
    const std::size_t connects = connectRequests(controller);
    agent.reset();
    agent.on(method::kGetClientInfo, {TestAgent::text(kClientInfo)});
    agent.on(method::kToggleTunnel, c.toggleTunnel);
    test_support::LogCapture log(kLog);

    test_support::await(state->runToggleVPN());

    EXPECT_EQ(agent.methods(), QStringList{method::kGetClientInfo} + c.agentCalls);
    EXPECT_EQ(state->isConnected(), c.connected);
    EXPECT_FALSE(state->isConnecting());
    EXPECT_EQ(state->dialogs(), c.told ? stillUp : QList<app::Dialog>{});
    EXPECT_EQ(connectRequests(controller), connects) << "a disconnect asks no grant";
    const QStringList lines = log.lines();
    // Guards the three indexed lines below, whose order is part of what is checked.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "device id : 0b7c3a52-1f6e-4a8e-9d1a-3c5e7f9a1b2c");
    EXPECT_EQ(lines[1], "public_key : YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWE=");
    EXPECT_TRUE(lines[2].startsWith("devicePixelRatio ")) << lines[2].toStdString();
  }
}

// The controller reports success but sends no data with it. The run must end as an ordinary
// failure, since a state stuck in connecting would refuse the next press.
TEST_F(VPNMainStateFlows, AShapeFailureOnConnectClearsConnectingAndLeavesThePowerButtonWorking) {
  // A grant without its address.
  DemoControllerProcess controller(
      twoSeouls({{"connect/active", {{"envelope", {{"code", "v-0000"}}}}}}));
  auto state = loadedState(controller);

  // The press is not awaited, as with a click in the window; the dialog is the sign that the run
  // has ended.
  state->toggleVPN();
  ASSERT_TRUE(waitFor([&] { return !state->dialogs().isEmpty(); }));

  EXPECT_FALSE(state->isConnecting());
  EXPECT_FALSE(state->isConnected());
  EXPECT_EQ(state->dialogs(),
            QList<app::Dialog>{dialog("Error",
                                      "The VPN service sent an answer that could not be "
                                      "understood. Try again later.")});
  // The run stopped at the unreadable grant: no configuration was written and no tunnel was
  // touched.
  EXPECT_EQ(agent.methods(), QStringList({method::kGetLastServerInfo, method::kGetClientInfo}));

  state->toggleVPN();
  EXPECT_TRUE(waitFor([&] { return agent.methods().count(method::kGetClientInfo) == 2; }))
      << "the next press starts a new run";
  // The second dialog is added behind the first, which nobody has dismissed, so the count rises to
  // two.
  EXPECT_TRUE(waitFor([&] { return state->dialogs().size() == 2; }));
}

TEST_F(VPNMainStateFlows, ARunWithoutTheDevicesIdentitySaysSoAndStartsNothing) {
  DemoControllerProcess controller(twoSeouls());
  auto state = loadedState(controller);
  // Taken before the run, so that the comparison below shows that no grant was requested without
  // an identity.
  const std::size_t connects = connectRequests(controller);
  agent.on(method::kGetClientInfo, {TestAgent::error("no-key-library")});

  test_support::await(state->runToggleVPN());

  EXPECT_EQ(agent.methods(), QStringList({method::kGetLastServerInfo, method::kGetClientInfo}));
  EXPECT_EQ(connectRequests(controller), connects);
  EXPECT_FALSE(state->isConnecting());
  EXPECT_FALSE(state->isConnected());
  EXPECT_EQ(state->dialogs(),
            QList<app::Dialog>{
                dialog("Error", "The VPN connection could not be started on this computer.")});
}

// The agent holds its answer to kToggleTunnel, which keeps the first run in the middle of its work
// for as long as the test likes. The second press falls into that time and must neither queue a
// run nor turn into a disconnect.
TEST_F(VPNMainStateFlows, ASecondToggleWhileOneRunsIsRefused) {
  DemoControllerProcess controller(twoSeouls());
  auto state = loadedState(controller);
  agent.on(method::kToggleTunnel, {agent.hold()});

  state->toggleVPN();
  // Waiting for the held call makes sure that the run has really reached the tunnel step before
  // the second press.
  ASSERT_TRUE(waitFor([&] { return agent.holding(); }));
  ASSERT_TRUE(state->isConnecting());
  state->toggleVPN();  // the tray's "Connect" during the run
  agent.answerHeld(std::int32_t{1});
  ASSERT_TRUE(waitFor([&] { return !state->isConnecting(); }));

  EXPECT_EQ(agent.methods(), QStringList({method::kGetLastServerInfo, method::kGetClientInfo,
                                          method::kModifyTunnel, method::kToggleTunnel}));
  // One grant and one kToggleTunnel for two presses: the second left no trace, and the tunnel
  // stays up after the first run ends.
  EXPECT_EQ(connectRequests(controller), 1u);
  EXPECT_TRUE(state->isConnected());
}

// The calls of one method, in order.
std::vector<engine::EncodableValue> argumentsOf(const TestAgent& agent, const char* method) {
  // Copies the arguments, so the result stays valid while the agent goes on recording. Used both
  // to look into the arguments and to count the calls of a method.
  std::vector<engine::EncodableValue> arguments;
  for (const auto& call : agent.calls()) {
    if (call.method == method) {
      arguments.push_back(call.argument);
    }
  }
  return arguments;
}

// Tells the two kinds of kRemoveTunnel apart. With the retry mark "1" the take-down is part of a
// reconnect and keeps the traffic block; without it the block goes too. An argument that is no
// map, or has no such entry, counts as unmarked.
bool isRetry(const engine::EncodableValue& argument) {
  const auto* map = argument.GetIf<engine::EncodableMap>();
  const std::string* retry =
      map ? engine::FindText(*map, contract::agent_channel::arg::kRetry) : nullptr;
  return retry != nullptr && *retry == "1";
}

// The host's news of the VPN service, as the service-status channel brings it.
void tellServiceNews(TestAgent& agent, const char* news) {
  // The call travels over the agent's messenger towards the window, the opposite way to the calls
  // the agent records. No reply handler is given, so a test has to wait for the effect and not for
  // an answer.
  engine::MethodChannel(agent.messenger(), contract::service_status::kName)
      .InvokeMethod(news, {}, nullptr);
}

TEST_F(VPNMainStateFlows, NotRunningIsToldAtOnceOnlyWhenTheServiceWasNeverThereElsePastTheBound) {
  // The waits below are chosen around this limit of 300 ms: 100 ms stays inside it and 400 ms goes
  // past it. It is set before the state is built, because the state receives the policy at
  // construction.
  recovery.serviceAwayLimit = std::chrono::milliseconds(300);
  DemoControllerProcess controller(twoSeouls());
  auto state = loadedState(controller);
  // Turns the news on the service-status channel into calls on the state; without it the news sent
  // below would have no effect on the window.
  app::ServiceStatusWatch watch(agent.messenger(), state.get());
  const app::Dialog notRunning = dialog("Error", l10n.texts().serviceNotRunning());

  // Never there: one dialog at once, however often it is told.
  tellServiceNews(agent, contract::service_status::method::kServiceLost);
  tellServiceNews(agent, contract::service_status::method::kServiceLost);
  ASSERT_TRUE(waitFor([&] { return !state->dialogs().isEmpty(); }));
  // Leaves time for a second dialog to appear, should the repeated news raise one.
  QTest::qWait(100);
  EXPECT_EQ(state->dialogs(), QList<app::Dialog>{notRunning});
  state->dismissDialog();

  // Back, then away for a restart shorter than the bound: nothing to tell.
  tellServiceNews(agent, contract::service_status::method::kServiceBack);
  tellServiceNews(agent, contract::service_status::method::kServiceLost);
  QTest::qWait(100);
  tellServiceNews(agent, contract::service_status::method::kServiceBack);
  // Longer than the limit, so a timer started by the loss and not stopped by the return would have
  // raised its dialog by now.
  QTest::qWait(400);
  EXPECT_TRUE(state->dialogs().isEmpty());

  // Away past the bound: told once.
  tellServiceNews(agent, contract::service_status::method::kServiceLost);
  ASSERT_TRUE(waitFor([&] { return !state->dialogs().isEmpty(); }));
  QTest::qWait(400);
  EXPECT_EQ(state->dialogs(), QList<app::Dialog>{notRunning});
  EXPECT_EQ(state->phase(), app::ConnectionPhase::kDisconnected);
}

// The service goes away under a live connection. The state waits in its reconnecting phase without
// calling the agent, and what happens next depends on whether the news of the return comes before
// the limit. Both rows share the first half and part at the if below.
TEST_F(VPNMainStateFlows, AConnectionRidesThroughAServiceRestartAndIsGivenUpOnlyPastTheBound) {
  const struct {
    const char* name;
    bool back;
  } cases[] = {{"back within the bound", true}, {"away past the bound", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scriptAnAgentThatConnects();
    // The watch is held so that the connection stays up until the test itself ends it.
    agent.on(method::kWatchTunnel, {agent.hold()});
    agent.on(method::kRemoveTunnel, {TestAgent::integer(0)});
    // 60000 ms cannot run out during the first row, so only the return can end its pause; 300 ms
    // lets the second row give up quickly.
    recovery.serviceAwayLimit = std::chrono::milliseconds(c.back ? 60000 : 300);
    DemoControllerProcess controller(twoSeouls());
    auto state = loadedState(controller);
    app::ServiceStatusWatch watch(agent.messenger(), state.get());
    // Makes the service known as present. A loss without this would count as a service that was
    // never there and be told at once.
    tellServiceNews(agent, contract::service_status::method::kServiceBack);
    test_support::await(state->runToggleVPN());
    ASSERT_TRUE(state->isConnected());
    ASSERT_TRUE(waitFor([&] { return agent.holding(); }));
    // The service's connection ends: its watch with it.
    agent.answerHeld(std::int32_t{tunnel_state::kDown});
    tellServiceNews(agent, contract::service_status::method::kServiceLost);
    ASSERT_TRUE(waitFor([&] { return state->isReconnecting(); }));
    // Noted after the state has begun to reconnect, so the comparison covers just the time spent
    // waiting.
    const qsizetype callsWhileAway = agent.methods().size();
    QTest::qWait(150);
    EXPECT_EQ(agent.methods().size(), callsWhileAway) << "nothing is asked of a service away";
    EXPECT_TRUE(state->dialogs().isEmpty());
    EXPECT_EQ(tray.icon, "assets/try_wait.ico");

    if (c.back) {
      // Two wakes of the reconnect's pause in one turn (here the news twice; in life the
      // service back and the pause's own timer): the pause ends once.
      tellServiceNews(agent, contract::service_status::method::kServiceBack);
      tellServiceNews(agent, contract::service_status::method::kServiceBack);
      ASSERT_TRUE(waitFor([&] { return state->isConnected(); }));
      EXPECT_TRUE(state->dialogs().isEmpty()) << "a restart is no error";
      // One request from the first connect and one from the reconnect. A pause that ended twice
      // would have made a third.
      EXPECT_EQ(connectRequests(controller), 2u) << "a fresh grant from the new service";
    } else {
      ASSERT_TRUE(waitFor([&] { return state->phase() == app::ConnectionPhase::kDisconnected; }));
      EXPECT_EQ(state->dialogs(),
                QList<app::Dialog>{dialog("Error", l10n.texts().serviceNotRunning())});
      EXPECT_EQ(tray.icon, "assets/try_off.ico");
      EXPECT_EQ(connectRequests(controller), 1u);
      // The give-up could not reach the service, whose stop may have kept this window's block:
      // once the service is back the window lets go of it.
      const std::size_t removals = argumentsOf(agent, method::kRemoveTunnel).size();
      // The count is taken before this news, so the one further removal waited for is the one that
      // the service's return sets off.
      tellServiceNews(agent, contract::service_status::method::kServiceBack);
      ASSERT_TRUE(waitFor(
          [&] { return argumentsOf(agent, method::kRemoveTunnel).size() == removals + 1; }));
      EXPECT_FALSE(isRetry(argumentsOf(agent, method::kRemoveTunnel).back()));
      EXPECT_EQ(state->phase(), app::ConnectionPhase::kDisconnected);
    }
  }
}

// Keeps each notification as one line of text, so a test can compare what the user was told with a
// simple list.
struct RecordingNotifier final : app::Notifier {
  void notify(const QString& summary, const QString& body) override {
    told << summary + " | " + body;
  }
  QStringList told;
};

// When the program quits, the service takes the tunnel down, and to the watch this looks like a
// loss. The test proves that the quitting phase outranks it: no notice, no tray change, no dialog
// and no further call to the agent.
TEST_F(VPNMainStateFlows, QuittingIsNotLosingTheTunnel) {
  // Quitting while connected (the service then takes the tunnel down), and during a
  // reconnect's pause.
  const struct {
    const char* name;
    bool reconnecting;
  } cases[] = {{"connected", false}, {"reconnecting", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scriptAnAgentThatConnects();
    // Pauses of 200 ms are long enough for quit to fall inside one, and shorter than the 400 ms
    // waited afterwards, so a reconnect that survived the quit would be caught.
    recovery = {std::chrono::milliseconds(200), std::chrono::milliseconds(200), 3};
    // The reconnecting row loses its tunnel with the first answer; the connected row leaves the
    // watch open until after the quit.
    agent.on(method::kWatchTunnel,
             {c.reconnecting ? TestAgent::integer(tunnel_state::kLost) : agent.hold()});
    agent.on(method::kRemoveTunnel, {TestAgent::integer(0)});
    DemoControllerProcess controller(twoSeouls());
    auto state = loadedState(controller);
    RecordingNotifier notifier;
    app::ConnectionNotices notices(*state, notifier, l10n, [] { return true; });
    test_support::await(state->runToggleVPN());
    if (c.reconnecting) {
      ASSERT_TRUE(waitFor([&] { return state->isReconnecting(); }));
    } else {
      ASSERT_TRUE(waitFor([&] { return agent.holding(); }));
    }
    // Connecting and losing the tunnel may already have told something, so the test compares with
    // this point and not with an empty list.
    const QStringList toldBefore = notifier.told;
    const QString trayIcon = tray.icon;
    const qsizetype calls = agent.methods().size();
    test_support::LogCapture log(kLog);

    state->quit();
    // What the service's take-down at quit brings: the tunnel down, its watch answered.
    agent.answerHeld(std::int32_t{tunnel_state::kDown});
    QTest::qWait(400);

    EXPECT_EQ(state->phase(), app::ConnectionPhase::kQuitting);
    EXPECT_EQ(notifier.told, toldBefore);
    EXPECT_EQ(tray.icon, trayIcon);
    EXPECT_TRUE(state->dialogs().isEmpty());
    EXPECT_EQ(agent.methods().size(), calls) << "no reconnect, no take-down of the window's own";
    const QString logged = log.lines().join(QLatin1Char('\n'));
    // The log is checked as well, because a run that began and was dropped could leave the calls
    // unchanged.
    EXPECT_FALSE(logged.contains("tunnel lost")) << logged.toStdString();
    EXPECT_FALSE(logged.contains("reconnect: try")) << logged.toStdString();
    state->toggleVPN();
    QTest::qWait(50);
    EXPECT_EQ(agent.methods().size(), calls) << "a press while quitting does nothing";
  }
}

// Walks through one full recovery: the watch reports the loss, the state takes the dead tunnel
// down, asks for a new grant, starts the tunnel and watches again. The test steps it by answering
// the held watch, so each phase can be looked at before the next begins.
TEST_F(VPNMainStateFlows, ATunnelThatDiesIsBroughtBackByAFreshConnectAndWatchedAgain) {
  DemoControllerProcess controller(twoSeouls());
  // The script has this one reply, so later watches are held too, and agent.holding() turning true
  // again means that a new watch was asked.
  agent.on(method::kWatchTunnel, {agent.hold()});
  agent.on(method::kRemoveTunnel, {TestAgent::integer(0)});
  auto state = loadedState(controller);
  QStringList ends;
  QObject::connect(state.get(), &VPNMainState::recoveryEnded,
                   [&](bool restored) { ends << (restored ? "restored" : "given up"); });
  test_support::await(state->runToggleVPN());
  ASSERT_TRUE(state->isConnected());
  ASSERT_TRUE(waitFor([&] { return agent.holding(); })) << "the tunnel is watched once up";

  agent.answerHeld(std::int32_t{tunnel_state::kUp});  // no change: asked again
  ASSERT_TRUE(waitFor([&] { return agent.holding(); }));
  // In contrast to the answer before, this one ends the watch and starts the reconnect.
  agent.answerHeld(std::int32_t{tunnel_state::kLost});
  ASSERT_TRUE(waitFor([&] { return state->isReconnecting(); }));
  EXPECT_FALSE(state->isConnected());
  EXPECT_FALSE(state->isConnecting());
  EXPECT_EQ(tray.icon, "assets/try_wait.ico");
  EXPECT_EQ(tray.menu, QStringList({"Disconnect", "", "Show", "Hide", "Exit"}));

  ASSERT_TRUE(waitFor([&] { return state->isConnected(); }));
  EXPECT_FALSE(state->isReconnecting());
  EXPECT_EQ(ends, QStringList{"restored"});
  EXPECT_EQ(tray.icon, "assets/try_on.ico");
  EXPECT_TRUE(state->dialogs().isEmpty());
  // One request for the first connect and one for the recovery: the old grant is not used again.
  EXPECT_EQ(connectRequests(controller), 2u) << "a fresh grant";
  // A take-down that keeps the traffic block, never a toggle of the half-dead tunnel first.
  const auto removals = argumentsOf(agent, method::kRemoveTunnel);
  ASSERT_EQ(removals.size(), 1u);
  EXPECT_TRUE(isRetry(removals[0]));
  ASSERT_TRUE(waitFor([&] { return agent.holding(); })) << "the new tunnel is watched";
  const QStringList methods = agent.methods();
  // Cuts the record from the take-down onwards, which leaves exactly the calls of the reconnect,
  // in their order.
  EXPECT_EQ(methods.mid(methods.lastIndexOf(method::kRemoveTunnel)),
            QStringList({method::kRemoveTunnel, method::kModifyTunnel, method::kToggleTunnel,
                         method::kWatchTunnel}));
  // Both grants name the controller by the address resolved for the connection.
  for (const auto& grant : argumentsOf(agent, method::kModifyTunnel)) {
    const auto* map = grant.GetIf<engine::EncodableMap>();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(*engine::FindText(*map, contract::agent_channel::arg::kControllerAddress),
              controller.host().toStdString());
    EXPECT_EQ(*engine::FindText(*map, contract::agent_channel::arg::kBlockTraffic), "1");
    EXPECT_EQ(*engine::FindText(*map, contract::agent_channel::arg::kAllowLocalNetwork), "0")
        << "the local network stays out unless the user lets it in";
  }
}

// Compares the two ways a recovery can end without a tunnel. Running out of tries is a failure and
// is told; a press is the user's own wish and is not. Both finish with an unmarked take-down, or
// the traffic block would outlive the connection.
TEST_F(VPNMainStateFlows, ARecoveryGivesUpAfterItsTriesOrAtAPressAndTakesTheBlockDown) {
  const struct {
    const char* name;
    contract::RecoveryPolicy policy;
    bool press;
    bool told;
  } cases[] = {
      {"the tries run out",
       {std::chrono::milliseconds(10), std::chrono::milliseconds(40), 3},
       false,
       true},
      {"the user presses during a pause",
       {std::chrono::milliseconds(60000), std::chrono::milliseconds(60000), 3},
       true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scriptAnAgentThatConnects();
    recovery = c.policy;
    DemoControllerProcess controller(twoSeouls());
    // Up for the first connect, never again.
    agent.on(method::kToggleTunnel, {TestAgent::integer(1), TestAgent::integer(0)});
    // The first watch reports a loss at once, so the reconnect starts with no step from the test.
    agent.on(method::kWatchTunnel, {TestAgent::integer(tunnel_state::kLost), agent.hold()});
    agent.on(method::kRemoveTunnel, {TestAgent::integer(0)});
    auto state = loadedState(controller);
    test_support::await(state->runToggleVPN());
    // In the second row the pause lasts 60000 ms, so the press below is sure to meet the state
    // waiting between tries.
    ASSERT_TRUE(waitFor([&] { return state->isReconnecting(); }));
    if (c.press) {
      state->toggleVPN();
    }
    ASSERT_TRUE(waitFor([&] { return state->phase() == app::ConnectionPhase::kDisconnected; }));

    EXPECT_FALSE(state->isConnected());
    EXPECT_EQ(tray.icon, "assets/try_off.ico");
    EXPECT_EQ(state->recoveryFailed(), c.told);
    const auto removals = argumentsOf(agent, method::kRemoveTunnel);
    ASSERT_FALSE(removals.empty());
    EXPECT_FALSE(isRetry(removals.back())) << "the last take-down ends the block";
    // The last removal is the give-up itself and is left out of the count. Three tries make four
    // removals in total, and a press during the first pause makes one.
    EXPECT_EQ(removals.size() - 1, c.press ? 0u : 3u) << "one retry take-down per try";
    EXPECT_EQ(state->dialogs(),
              c.told ? QList<app::Dialog>{dialog("Error", l10n.texts().vpnServerNoAnswer())}
                     : QList<app::Dialog>{});
  }
}

// Two errors at the same step are treated differently: an authority that cannot answer may be back
// at the next try, while a refusal is final.
TEST_F(VPNMainStateFlows, AReconnectTriesOnWhileThePermissionCheckCannotAnswerAndEndsAtARefusal) {
  const struct {
    const char* name;
    const char* error;
    bool restored;
  } cases[] = {{"polkit gone for one try", agent_error::kAuthorityUnavailable, true},
               {"refused", agent_error::kNotAuthorized, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scriptAnAgentThatConnects();
    DemoControllerProcess controller(twoSeouls());
    // The first reply serves the connect, the error meets the first try of the reconnect, and the
    // third is there for a second try, which only the first row reaches.
    agent.on(method::kModifyTunnel,
             {TestAgent::integer(1), TestAgent::error(c.error), TestAgent::integer(1)});
    agent.on(method::kWatchTunnel, {TestAgent::integer(tunnel_state::kLost), agent.hold()});
    agent.on(method::kRemoveTunnel, {TestAgent::integer(0)});
    auto state = loadedState(controller);
    test_support::await(state->runToggleVPN());
    ASSERT_TRUE(waitFor([&] { return state->isReconnecting(); }));
    ASSERT_TRUE(waitFor([&] { return !state->isReconnecting(); }));

    if (c.restored) {
      EXPECT_TRUE(state->isConnected());
      EXPECT_TRUE(state->dialogs().isEmpty()) << "no answer is no refusal";
      // The connect, the failed try and the successful one.
      EXPECT_EQ(argumentsOf(agent, method::kModifyTunnel).size(), 3u);
      ASSERT_TRUE(waitFor([&] { return agent.holding(); })) << "the tunnel is followed again";
    } else {
      ASSERT_TRUE(waitFor([&] { return state->phase() == app::ConnectionPhase::kDisconnected; }));
      EXPECT_EQ(state->dialogs(),
                QList<app::Dialog>{dialog("Error", l10n.texts().notAuthorized())});
      EXPECT_EQ(argumentsOf(agent, method::kModifyTunnel).size(), 2u) << "no try after a no";
      EXPECT_FALSE(isRetry(argumentsOf(agent, method::kRemoveTunnel).back()))
          << "the give-up takes the block down";
    }
  }
}

// The state the window last knew, as its latest watch of the tunnel told the service.
std::int32_t lastKnown(const TestAgent& agent) {
  // The watch carries its argument as a plain integer. With no watch on record, or an argument of
  // another type, the result is -1 and the comparison in the test fails instead of crashing.
  const auto watches = argumentsOf(agent, method::kWatchTunnel);
  const auto* known = watches.empty() ? nullptr : watches.back().GetIf<std::int32_t>();
  return known ? *known : -1;
}

// Takes one window through four situations: another user's tunnel found up, the service stopping,
// that tunnel lost and then gone, and finally a tunnel of its own. In each of them the window
// learns the state through the same held watch, and tells its own tunnel from another's by the
// separate news of ownership.
TEST_F(VPNMainStateFlows, HoldingNoTunnelTheWindowShowsTheServicesTunnelAsAnotherUsersOrItsOwn) {
  DemoControllerProcess controller(twoSeouls());
  agent.on(method::kWatchTunnel, {agent.hold()});
  auto state = loadedState(controller);
  app::ServiceStatusWatch watch(agent.messenger(), state.get());
  RecordingNotifier notifier;
  app::ConnectionNotices notices(*state, notifier, l10n, [] { return true; });
  const auto phaseIs = [&](app::ConnectionPhase phase) {
    return waitFor([&] { return state->phase() == phase; });
  };

  // Reaching the service, the window asks what its tunnel is: another user's is up.
  tellServiceNews(agent, contract::service_status::method::kServiceBack);
  ASSERT_TRUE(waitFor([&] { return agent.holding(); }));
  // The window holds nothing yet, so it names "down" as the state it knows. The answer "up" is
  // then a change, and the next watch names "up".
  EXPECT_EQ(lastKnown(agent), tunnel_state::kDown);
  agent.answerHeld(std::int32_t{tunnel_state::kUp});
  ASSERT_TRUE(phaseIs(app::ConnectionPhase::kElsewhere));
  EXPECT_FALSE(state->isConnected());
  ASSERT_TRUE(waitFor([&] { return agent.holding(); })) << "and follows it";
  EXPECT_EQ(lastKnown(agent), tunnel_state::kUp);

  // A press says why nothing can start, and starts nothing.
  state->toggleVPN();
  // Compared without waiting: the refusal is raised within the press itself, with no run behind
  // it.
  EXPECT_EQ(state->dialogs(), QList<app::Dialog>{dialog("Error", l10n.texts().tunnelInUse())});
  EXPECT_FALSE(agent.methods().contains(method::kGetClientInfo));
  EXPECT_EQ(connectRequests(controller), 0u);
  state->dismissDialog();

  // The service's stop takes it down; once back, the window asks again.
  tellServiceNews(agent, contract::service_status::method::kServiceLost);
  ASSERT_TRUE(phaseIs(app::ConnectionPhase::kDisconnected));
  // Ends the watch that was asked before the service stopped, so that the next held call is a new
  // one.
  agent.answerHeld(std::int32_t{tunnel_state::kDown});
  tellServiceNews(agent, contract::service_status::method::kServiceBack);
  ASSERT_TRUE(waitFor([&] { return agent.holding(); }));
  agent.answerHeld(std::int32_t{tunnel_state::kLost});
  ASSERT_TRUE(phaseIs(app::ConnectionPhase::kElsewhere)) << "a lost tunnel is still theirs";
  ASSERT_TRUE(waitFor([&] { return agent.holding(); }));
  agent.answerHeld(std::int32_t{tunnel_state::kDown});
  ASSERT_TRUE(phaseIs(app::ConnectionPhase::kDisconnected));
  // The notices object was attached to the state all along, so an empty list here means that it
  // kept quiet through each of the changes above.
  EXPECT_TRUE(notifier.told.isEmpty()) << "another user's tunnel is no news of this user's";

  // A tunnel of the window's own that was left up is shown connected and followed as such.
  ASSERT_TRUE(waitFor([&] { return agent.holding(); }));
  // Sent before the watch is answered: the same answer "up" led to kElsewhere earlier and leads to
  // kConnected now, because the ownership is already known when it arrives.
  engine::MethodChannel(agent.messenger(), contract::service_status::kName)
      .InvokeMethod(contract::service_status::method::kTunnelOwned, engine::EncodableValue(true),
                    nullptr);
  agent.answerHeld(std::int32_t{tunnel_state::kUp});
  ASSERT_TRUE(phaseIs(app::ConnectionPhase::kConnected));
  EXPECT_EQ(tray.icon, "assets/try_on.ico");
  ASSERT_TRUE(waitFor([&] { return agent.holding(); }));
  EXPECT_EQ(lastKnown(agent), tunnel_state::kUp);
  EXPECT_TRUE(state->dialogs().isEmpty());
}

// The hook set here gets a message first and says by its result whether it has dealt with it. True
// means that no dialog is kept; false leaves it to the window.
TEST_F(VPNMainStateFlows, AFailureWhileTheWindowIsHiddenIsToldElsewhere) {
  DemoControllerProcess controller(twoSeouls());
  auto state = loadedState(controller);
  QStringList told;
  bool hidden = true;
  state->setTellElsewhere([&](const QString& title, const QString& message) {
    if (hidden) {
      told << title + " | " + message;
    }
    return hidden;
  });
  // No configuration is written, which makes the runs below fail in the same way; only the hidden
  // flag differs between them.
  agent.on(method::kModifyTunnel, {TestAgent::integer(0)});

  test_support::await(state->runToggleVPN());
  EXPECT_EQ(told, QStringList{"Error | Can not connect to server."});
  EXPECT_TRUE(state->dialogs().isEmpty());

  hidden = false;
  test_support::await(state->runToggleVPN());
  EXPECT_EQ(state->dialogs(), QList<app::Dialog>{dialog("Error", "Can not connect to server.")});
  // A dialog that ends the program is never only a notification.
  hidden = true;
  state->showDialog("Error", "fatal", true);
  // The dialog of the visible run plus the fatal one. The second was added although the hook would
  // have taken it.
  EXPECT_EQ(state->dialogs().size(), 2);
}

}  // namespace
