/*
 * Runs ControllerClient over HTTPS against a demo controller process and judges an exchange from
 * both ends: what the client makes of the reply, and which requests and WireGuard calls the
 * controller recorded. Tests configure the controller through JSON, for example with faults,
 * servers or an address pool, and await each task to get its result. The controller remembers
 * devices, keys and addresses, so the order of connects within a test decides the outcome.
 */
#include "app/controller_client.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QTcpServer>

#include "app/connect_answer.h"
#include "app/failures.h"
#include "app/support/demo_controller_process.h"
#include "app/support/qt_test_application.h"
#include "app/support/test_clients.h"

namespace {

using app::ConnectAnswer;
using app::RecoverableFailure;
using nlohmann::json;
using test_support::clientOf;
using test_support::DemoControllerProcess;
using Outcome = ConnectAnswer::Outcome;

// Both are well-formed UUIDs because the controller answers any other kind of device id, such as
// "not-a-uuid" below, with status 400.
constexpr char kDeviceA[] = "0b7c3a52-1f6e-4a8e-9d1a-3c5e7f9a1b2c";
constexpr char kDeviceB[] = "5d0e9a4f-8c21-4b7e-a3f6-2e9d8c7b6a50";

// A WireGuard key whose base64 holds "+" and "/", which a careless form encoding breaks.
QString keyWithPlusAndSlash() {
  // Three bytes of FB are the six-bit values 62, 63, 47 and 59, which base64 writes as "+/v7". The
  // 32 bytes give ten such groups, and the two left over give "+/s=".
  return QString::fromLatin1(QByteArray(32, '\xfb').toBase64());
}

// Keys are 32 bytes long before encoding, as WireGuard requires; a different fill character gives
// a different key.
QString keyOf(char fill) {
  return QString::fromLatin1(QByteArray(32, fill).toBase64());
}

class ControllerClientTest : public ::testing::Test {
 protected:
  // Awaiting a reply needs Qt's event loop, and that needs an application object, so one is
  // ensured before the test body runs.
  void SetUp() override { test_support::ensureQtApplication(); }

  // Only idx of the server goes into the request, as the full form body checked below shows; the
  // other server fields are filler. Because the reply goes through ConnectAnswer::read, a
  // malformed one surfaces as an exception and not as an outcome.
  static ConnectAnswer connect(const app::ControllerClient& client, const QString& deviceId,
                               const QString& publicKey, const QString& idx = QStringLiteral("1")) {
    const app::Server server(idx, "Seoul", "kr", "203.0.113.10", "10.77.0.1", 51820, "key");
    return ConnectAnswer::read(
        test_support::await(client.connectActive({deviceId, publicKey}, server, "1.1.0")));
  }
};

TEST_F(ControllerClientTest, BuildsItsUrlFromHostAndPath) {
  const app::ControllerClient client(QStringLiteral("controller.test:8443"));
  EXPECT_EQ(client.url("server/list").toString(), "https://controller.test:8443/server/list");
  // The slash after the host is there even for an empty path, so a request for an empty path goes
  // to the root of the controller.
  EXPECT_EQ(client.url("").toString(), "https://controller.test:8443/");
}

TEST_F(ControllerClientTest, ConnectSendsTheFormEncodedAndInOrderAndGetsAGrant) {
  DemoControllerProcess controller;
  const QString key = keyWithPlusAndSlash();
  // Guards the premise of the test: a key without both characters would pass even with a careless
  // encoding.
  ASSERT_TRUE(key.contains('+') && key.contains('/'));

  const ConnectAnswer answer = connect(clientOf(controller), kDeviceA, key);

  EXPECT_EQ(answer.outcome, Outcome::kGranted);
  EXPECT_EQ(answer.privateIp, "10.77.0.2");
  const std::vector<json> requests = controller.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].at("method"), "POST");
  EXPECT_EQ(requests[0].at("path"), "/connect/active");
  EXPECT_EQ(requests[0].at("content_type"), "application/x-www-form-urlencoded; charset=utf-8");
  // Compared as one string, so the order of the fields is checked too. Each "+/v7" becomes
  // "%2B%2Fv7" and the closing "+/s=" becomes "%2B%2Fs%3D". A bare "+" would be read as a space in
  // a form and change the key.
  EXPECT_EQ(requests[0].at("body"), std::string("device_id=") + kDeviceA +
                                        "&public_key=%2B%2Fv7%2B%2Fv7%2B%2Fv7%2B%2Fv7%2B%2Fv7"
                                        "%2B%2Fv7%2B%2Fv7%2B%2Fv7%2B%2Fv7%2B%2Fv7%2B%2Fs%3D"
                                        "&os_type=LINUX&vpn_server_idx=1&app_version=1.1.0");
  // The controller read the key intact, "+" and all.
  EXPECT_EQ(controller.wgCalls(),
            QStringList({"set trvkr1 peer " + key + " allowed-ips 10.77.0.2/32"}));
}

TEST_F(ControllerClientTest, FormValuesWithSpacesAndNonAsciiArrive) {
  DemoControllerProcess controller;
  const app::Server server("ü 1&2=3", "Seoul", "kr", "203.0.113.10", "10.77.0.1", 51820, "key");
  const app::ControllerReply reply = test_support::await(
      clientOf(controller).connectActive({kDeviceA, keyOf('a')}, server, "1.1.0"));
  // No server has this idx, so the connect is refused; what matters is the body that the
  // controller recorded.
  EXPECT_EQ(ConnectAnswer::read(reply).outcome, Outcome::kRefused);
  const std::string body = controller.requests().at(0).at("body");
  // The ü becomes its two UTF-8 bytes, the space a "+", and "&" and "=" are escaped so that they
  // cannot end the value or start another. The "&" at each end of the searched text shows that the
  // value stayed one field.
  EXPECT_NE(body.find("&vpn_server_idx=%C3%BC+1%262%3D3&"), std::string::npos) << body;
}

TEST_F(ControllerClientTest, EachDeviceKeepsItsAddressAcrossRestarts) {
  DemoControllerProcess controller;
  EXPECT_EQ(connect(clientOf(controller), kDeviceA, keyOf('a')).privateIp, "10.77.0.2");
  EXPECT_EQ(connect(clientOf(controller), kDeviceB, keyOf('b')).privateIp, "10.77.0.3");

  controller.restart();
  EXPECT_EQ(connect(clientOf(controller), kDeviceB, keyOf('b')).privateIp, "10.77.0.3");
  // A new key keeps the address, and the old key loses its peer.
  EXPECT_EQ(connect(clientOf(controller), kDeviceA, keyOf('c')).privateIp, "10.77.0.2");
  EXPECT_EQ(controller.wgCalls().mid(2),
            QStringList({"set trvkr1 peer " + keyOf('b') + " allowed-ips 10.77.0.3/32",
                         "set trvkr1 peer " + keyOf('a') + " remove",
                         "set trvkr1 peer " + keyOf('c') + " allowed-ips 10.77.0.2/32"}));
}

TEST_F(ControllerClientTest, ADeviceMovingToAnotherServerLeavesTheFirstAndIsRoutedToTheSecond) {
  json servers = json::array();
  // The servers differ only in idx and interface, so the calls below are told apart by the
  // interface name alone.
  for (const auto& [idx, interfaceName] : {std::pair{"1", "trvkr1"}, std::pair{"2", "trvjp1"}}) {
    servers.push_back({{"idx", idx},
                       {"server_name", "Server"},
                       {"country_code", "kr"},
                       {"public_ip", "203.0.113.10"},
                       {"dns", "10.77.0.1"},
                       {"port", 51820},
                       {"public_key", "dGhpcyBpcyB0aGUgc2VydmVyJ3MgcHVibGljIGtleSE="},
                       {"server_status", 3},
                       {"interface", interfaceName}});
  }
  // The recording stand-in takes the `ip` calls too, so the file shows both tools in order.
  DemoControllerProcess controller(
      json{{"servers", servers}, {"ip_program", TARVONETH_RECORDING_WG}});
  const QString key = keyOf('a');

  EXPECT_EQ(connect(clientOf(controller), kDeviceA, key, "1").privateIp, "10.77.0.2");
  EXPECT_EQ(connect(clientOf(controller), kDeviceA, key, "2").privateIp, "10.77.0.2");
  // Each connect removes the key from the other server's interface first, even on the first
  // connect, when it was never there. Then it sets the peer, and last it points the route at that
  // interface; "replace" lets the second connect take over the route made by the first.
  EXPECT_EQ(controller.wgCalls(), QStringList({
                                      "set trvjp1 peer " + key + " remove",
                                      "set trvkr1 peer " + key + " allowed-ips 10.77.0.2/32",
                                      "route replace 10.77.0.2/32 dev trvkr1",
                                      "set trvkr1 peer " + key + " remove",
                                      "set trvjp1 peer " + key + " allowed-ips 10.77.0.2/32",
                                      "route replace 10.77.0.2/32 dev trvjp1",
                                  }));
}

TEST_F(ControllerClientTest, RefusalsCarryTheControllersMessage) {
  DemoControllerProcess controller(json{{"address_pool", "10.77.0.0/30"}});
  const app::ControllerClient korean = clientOf(controller, "ko_KR");
  const app::ControllerClient english = clientOf(controller);
  // Has to come before the cases: it takes the only free address and registers key "a" to device
  // A, which the third and fourth cases rely on.
  ASSERT_EQ(connect(english, kDeviceA, keyOf('a')).outcome, Outcome::kGranted);

  // The connects run while this table is built, in the order listed, so the loop below only
  // compares answers. The two clients differ in locale alone, and the same refusal comes back in
  // the language of each.
  const struct {
    ConnectAnswer answer;
    int status;
    QString message;
  } cases[] = {
      {connect(english, kDeviceB, keyOf('b'), "9"), 200, "The chosen server is not available."},
      {connect(korean, kDeviceB, keyOf('b'), "9"), 200, "선택한 서버를 사용할 수 없습니다."},
      {connect(english, kDeviceB, keyOf('b')), 200, "No tunnel address is free on this server."},
      {connect(english, kDeviceB, keyOf('a')), 200, "This key is registered to another device."},
      {connect(english, "not-a-uuid", keyOf('b')), 400, "The request is incomplete or malformed."},
      {connect(english, kDeviceB, "c2hvcnQ="), 400, "The request is incomplete or malformed."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.answer.outcome, Outcome::kRefused) << c.message.toStdString();
    EXPECT_EQ(c.answer.status, c.status) << c.message.toStdString();
    EXPECT_EQ(c.answer.message, c.message);
  }
  // The one call belongs to device A's grant; the six refusals never reached WireGuard.
  EXPECT_EQ(controller.wgCalls().size(), 1);
}

TEST_F(ControllerClientTest, ServerErrorsBringStatusAndReasonPhrase) {
  // The configured fault replaces the answer for this one path with a 503 and a body that is no
  // JSON, which the client must not try to parse.
  DemoControllerProcess unavailable(
      json{{"faults", {{"connect/active", {{"status", 503}, {"body", "<html>busy</html>"}}}}}});
  const ConnectAnswer busy = connect(clientOf(unavailable), kDeviceA, keyOf('a'));
  EXPECT_EQ(busy.outcome, Outcome::kServerError);
  EXPECT_EQ(busy.status, 503);
  EXPECT_EQ(busy.reasonPhrase, "Service Unavailable");
  EXPECT_TRUE(unavailable.wgCalls().isEmpty()) << "a failing controller grants nothing";

  DemoControllerProcess broken;
  // Here the fault lies behind the controller: its WireGuard call fails while it handles the
  // connect, and it answers 500 itself.
  broken.failWireGuard();
  const ConnectAnswer failed = connect(clientOf(broken), kDeviceA, keyOf('a'));
  EXPECT_EQ(failed.outcome, Outcome::kServerError);
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.reasonPhrase, "Internal Server Error");
}

TEST_F(ControllerClientTest, VersionIsTheClientsOwnUnlessConfigured) {
  DemoControllerProcess ownVersion;
  const auto own = test_support::await(clientOf(ownVersion).fetchVersion());
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->version, TARVONETH_VERSION);
  // With nothing configured, the controller builds the download address from its own host.
  EXPECT_EQ(own->downloadUrl, "https://" + ownVersion.host() + "/download/linux");

  // The Windows release is another one: this client asks for its own platform's.
  DemoControllerProcess newer(json{{"version", "1.10.0"},
                                   {"download_url", "https://dl.test/new"},
                                   {"releases", {{"win", {{"version", "9.9.9"}}}}}});
  const auto announced = test_support::await(clientOf(newer).fetchVersion());
  ASSERT_TRUE(announced.has_value());
  EXPECT_EQ(announced->version, "1.10.0");
  EXPECT_EQ(announced->downloadUrl, "https://dl.test/new");

  DemoControllerProcess failing(json{{"faults", {{"agents/version/linux", {{"status", 500}}}}}});
  // A server error on the version request gives an empty result and does not throw, so callers
  // have to test for a value.
  EXPECT_FALSE(test_support::await(clientOf(failing).fetchVersion()).has_value());
}

TEST_F(ControllerClientTest, RequestsInFlightTogetherEachGetTheirAnswer) {
  DemoControllerProcess controller(json{{"faults", {{"server/list", {{"delay_ms", 300}}}}}});
  const app::ControllerClient client = clientOf(controller);
  // All three requests are made before the first is awaited, and the delayed one is awaited last.
  // Each check fits only its own reply, so an answer handed to the wrong request would show.
  auto list = client.get(QStringLiteral("server/list"));
  auto version = client.fetchVersion();
  auto probe = client.get(QString());
  EXPECT_EQ(test_support::await(std::move(probe)).text().contains("Reached"), true);
  EXPECT_TRUE(test_support::await(std::move(version)).has_value());
  EXPECT_EQ(test_support::await(std::move(list)).status(), 200);
}

TEST_F(ControllerClientTest, AFailedExchangeIsRecoverableAndSaysWhy) {
  // The certificate of this controller comes from an authority that the client is not told to
  // trust.
  DemoControllerProcess untrusted(json::object(), DemoControllerProcess::unknownCertificates());
  // A port that was free a moment ago: nothing listens there.
  QTcpServer closed;
  // Listening without a port number lets the system choose a free one. The number has to be read
  // before close(), after which serverPort() gives 0.
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const QString closedHost = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
  closed.close();

  const struct {
    QString host;
    RecoverableFailure::Kind kind;
  } cases[] = {
      {untrusted.host(), RecoverableFailure::Kind::kTls},
      {closedHost, RecoverableFailure::Kind::kNetwork},
  };
  for (const auto& c : cases) {
    const app::ControllerClient client(c.host, test_support::trustingTestCa());
    try {
      test_support::await(client.get(QStringLiteral("server/list")));
      ADD_FAILURE() << c.host.toStdString() << " answered";
    } catch (const RecoverableFailure& failure) {
      EXPECT_EQ(failure.kind(), c.kind) << failure.what();
      EXPECT_FALSE(failure.text().isEmpty());
    }
  }
  // The handshake failed before any HTTP was sent, so the controller saw no request.
  EXPECT_TRUE(untrusted.requests().empty());
}

TEST_F(ControllerClientTest, AStalledTransferEndsAsATimeOutWhileAPromptOneIsAnswered) {
  DemoControllerProcess controller(json{{"faults", {{"server/list", {{"delay_ms", 2000}}}}}});
  // The last argument limits a transfer to 500 ms, a quarter of the delay put on server/list. The
  // version path has no delay, so the same client gets that answer in time.
  const app::ControllerClient client(
      controller.host(), test_support::trustingTestCa(), [] { return QStringLiteral("en_US"); },
      std::chrono::milliseconds(500));

  EXPECT_EQ(test_support::await(client.get(QStringLiteral("agents/version/linux"))).status(), 200);
  try {
    test_support::await(client.get(QStringLiteral("server/list")));
    ADD_FAILURE() << "the stalled list was answered";
  } catch (const RecoverableFailure& failure) {
    // A stalled transfer has a kind of its own, apart from kNetwork, which stands for a refused
    // connection in the test above.
    EXPECT_EQ(failure.kind(), RecoverableFailure::Kind::kTimeout) << failure.what();
    EXPECT_FALSE(failure.text().isEmpty());
  }
}

}  // namespace
