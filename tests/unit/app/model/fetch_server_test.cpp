/*
 * Runs fetchServer against a demo controller in a child process and checks which replies become a
 * server list and which end in an exception. Such a test describes the controller's servers or
 * faults in JSON, makes a client for its address and awaits the coroutine. A reply that is wrong
 * as a whole throws, while a single unusable record is left out and logged. The tests of single
 * records do without the process: they build a reply in memory and pass it to readServerList.
 */
#include "app/model/fetch_server.h"

#include <gtest/gtest.h>

#include <QCoroTask>

#include "app/controller_reply.h"
#include "app/failures.h"
#include "app/support/demo_controller_process.h"
#include "app/support/qt_test_application.h"
#include "app/support/test_clients.h"

namespace {

using app::RecoverableFailure;
using app::Server;
using nlohmann::json;
using test_support::clientOf;
using test_support::DemoControllerProcess;

class FetchServerTest : public ::testing::Test {
 protected:
  // The controller's QProcess and the awaited request work with Qt's event loop, so the
  // application object has to exist before a test body creates either.
  void SetUp() override { test_support::ensureQtApplication(); }

  // Awaiting here turns the coroutine into a plain call, so a failure thrown inside it reaches the
  // test as an ordinary exception.
  static QList<Server> fetch(const app::ControllerClient& client) {
    return test_support::await(app::fetchServer(client));
  }
};

json server(const std::string& idx, const std::string& name, const json& status) {
  return {{"idx", idx},
          {"server_name", name},
          {"country_code", "kr"},
          {"public_ip", "203.0.113." + idx},
          {"dns", "10.77.0.1"},
          {"port", 51820},
          {"public_key", "dGhpcyBpcyB0aGUgc2VydmVyJ3MgcHVibGljIGtleSE="},
          {"server_status", status},
          {"interface", "trv" + idx}};
}

TEST_F(FetchServerTest, ReadsTheListInOrderAndLogsIt) {
  // The idx values run 2, 1, 3, so a sort by idx on the way would show in the checks below.
  DemoControllerProcess controller(json{
      {"servers", {server("2", "Busan", 5), server("1", "Seoul", 1), server("3", "Tokyo", 0)}}});
  const test_support::LogCapture log("tarvoneth.model");

  const QList<Server> servers = fetch(clientOf(controller, "ko_KR"));

  ASSERT_EQ(servers.size(), 3);
  EXPECT_EQ(servers[0].serverName(), "Busan");
  EXPECT_EQ(servers[0].state(), app::SERVER_STATE::STEP5);
  EXPECT_EQ(servers[1].idx(), "1");
  EXPECT_EQ(servers[2].publicIp(), "203.0.113.3");
  const QStringList lines = log.lines();
  // Six lines are one for the language, two for the list and one for each of the three servers.
  // The assertion stops the test here, because the checks after it index into the list.
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[0], "local name : ko");
  EXPECT_TRUE(lines[1].startsWith(R"(server list {"code":"v-0000","data":[{)"))
      << lines[1].toStdString();
  // This second line shows the value of "data" without its envelope. The record opens with
  // country_code, the first of its keys in alphabetical order, which is the order nlohmann::json
  // keeps by default.
  EXPECT_TRUE(lines[2].startsWith(R"(server list [{"country_code":"kr",)"))
      << lines[2].toStdString();
  EXPECT_EQ(lines[3], "server json: Busan, SERVER_STATE.STEP5");
}

TEST_F(FetchServerTest, SendsTheLanguageOfTheLocaleAtTheMomentOfTheRequest) {
  DemoControllerProcess controller;
  // The system's locale: this test program runs with LANG=ko_KR.UTF-8.
  fetch(app::ControllerClient(controller.host(), test_support::trustingTestCa()));
  fetch(clientOf(controller, "en-US"));
  QString name = QStringLiteral("ko_KR");
  // The callback holds a reference to name, so one client sees the new locale when name changes
  // between two requests. A client that read the locale once, when it was made, would send "ko"
  // twice and fail the comparison below.
  const app::ControllerClient changing(controller.host(), test_support::trustingTestCa(),
                                       [&name] { return name; });
  fetch(changing);
  name = QStringLiteral("en_GB");
  fetch(changing);

  std::vector<std::string> langs;
  for (const json& request : controller.requests()) {
    langs.push_back(request.at("lang"));
  }
  // Only the language part is sent: ko_KR gives "ko", and both en-US and en_GB give "en",
  // whichever separator the locale uses.
  EXPECT_EQ(langs, (std::vector<std::string>{"ko", "en", "ko", "en"}));
}

TEST_F(FetchServerTest, AnEmptyListIsAnEmptyList) {
  DemoControllerProcess controller(json{{"servers", json::array()}});
  EXPECT_TRUE(fetch(clientOf(controller)).isEmpty());
}

TEST_F(FetchServerTest, AnyStatusButOkFailsToLoadEvenWithAValidBody) {
  // 201 and 204 are success codes in HTTP, yet they are refused just like 404 and 503: only 200
  // counts as a loaded list.
  for (const int status : {204, 201, 404, 503}) {
    DemoControllerProcess controller(json{{"faults", {{"server/list", {{"status", status}}}}}});
    try {
      fetch(clientOf(controller));
      ADD_FAILURE() << status << " was taken";
    } catch (const RecoverableFailure& failure) {
      EXPECT_EQ(failure.kind(), RecoverableFailure::Kind::kStatus);
      EXPECT_EQ(failure.text(), "Failed to load server");
    }
  }
}

TEST_F(FetchServerTest, NamesArriveIntactOnlyInTheCharsetTheControllerNames) {
  // The same name is sent in three ways. In UTF-8 the é is two bytes, C3 A9. Without a charset in
  // the header the bytes are read as Latin-1, so those two become two characters, which the second
  // case builds with fromLatin1 over toUtf8. In the third case the body and the header agree on
  // Latin-1, and the name survives.
  const struct {
    json fault;
    QString expected;
  } cases[] = {
      {{{"content_type", "application/json; charset=utf-8"}}, QStringLiteral("Séoul")},
      {{{"content_type", "application/json"}},
       QString::fromLatin1(QStringLiteral("Séoul").toUtf8())},
      {{{"content_type", "application/json; charset=iso-8859-1"}, {"latin1_body", true}},
       QStringLiteral("Séoul")},
  };
  for (const auto& c : cases) {
    DemoControllerProcess controller(
        json{{"servers", {server("1", "Séoul", 2)}}, {"faults", {{"server/list", c.fault}}}});
    const QList<Server> servers = fetch(clientOf(controller));
    ASSERT_EQ(servers.size(), 1);
    EXPECT_EQ(servers[0].serverName(), c.expected) << c.fault.dump();
  }
}

TEST_F(FetchServerTest, BadTextFailsRecoverably) {
  // In the first case the header promises UTF-8 but é arrives as the single byte E9. That byte
  // opens a three-byte sequence in UTF-8, and the "o" after it cannot continue one, so decoding
  // fails before any JSON is parsed.
  const struct {
    json fault;
    RecoverableFailure::Kind kind;
  } cases[] = {
      {{{"content_type", "application/json; charset=utf-8"}, {"latin1_body", true}},
       RecoverableFailure::Kind::kCharset},
      {{{"body", "<html>Gateway</html>"}}, RecoverableFailure::Kind::kJsonSyntax},
      // A number no double holds: the parser reports it as out of range, not as syntax.
      {{{"body", R"({"code":"v-0000","data":[{"port":1e999}]})"}},
       RecoverableFailure::Kind::kJsonSyntax},
  };
  for (const auto& c : cases) {
    DemoControllerProcess controller(
        json{{"servers", {server("1", "Séoul", 2)}}, {"faults", {{"server/list", c.fault}}}});
    try {
      fetch(clientOf(controller));
      ADD_FAILURE() << c.fault.dump() << " was taken";
    } catch (const RecoverableFailure& failure) {
      EXPECT_EQ(failure.kind(), c.kind) << c.fault.dump();
    }
  }
}

TEST_F(FetchServerTest, AWrongEnvelopeFailsTheWholeList) {
  // In turn: no object at all, no "data", "data" as one bare record, and "data" as a string.
  // Skipping applies to the elements of a "data" array, so without that array there is nothing to
  // salvage and the call throws.
  const json envelopes[] = {
      json::array(),
      {{"code", "v-0000"}},
      {{"code", "v-0000"}, {"data", server("1", "Seoul", 1)}},
      {{"code", "v-0000"}, {"data", "Seoul"}},
  };
  for (const json& envelope : envelopes) {
    DemoControllerProcess controller(json{{"faults", {{"server/list", {{"envelope", envelope}}}}}});
    EXPECT_THROW(fetch(clientOf(controller)), app::ShapeFailure) << envelope.dump();
  }
}

// The controller's answer, as the client hands it to readServerList.
app::ControllerReply answerWith(const json& data) {
  // The charset is named because dump() writes UTF-8, and a reply without one would be read as
  // Latin-1, which would garble the non-ASCII cases below.
  const json envelope = {{"code", "v-0000"}, {"data", data}, {"message", ""}};
  return app::ControllerReply(200, QStringLiteral("OK"), "application/json; charset=utf-8",
                              QByteArray::fromStdString(envelope.dump()));
}

TEST_F(FetchServerTest, ABadRecordIsSkippedWithALogLineAndTheGoodOnesStay) {
  // Starts from a valid record and replaces one member, so the log line can be traced to that
  // member alone.
  const auto with = [](const char* key, const json& value) {
    json record = server("3", "Bad", 2);
    record[key] = value;
    return record;
  };
  json noName = server("3", "Bad", 2);
  noName.erase("server_name");
  // The expected lines show how a record is identified. Its position counts from 0, so the middle
  // one of three is record 1. After it come idx and server_name as JSON, hence idx 3 without
  // quotes for a number, and a member that is absent is left out. A port of "-1" parses as an
  // integer and is refused later, by the range check, so its message differs from that of
  // "51820x".
  const struct {
    json record;
    QString logLine;
  } cases[] = {
      // A wrong shape.
      {"Busan", R"(server list: skipped record 1: a server is string, not an object)"},
      {with("idx", 3),
       R"(server list: skipped record 1 (idx 3, server_name "Bad"): "idx" is number, not a string)"},
      {noName, R"(server list: skipped record 1 (idx "3"): "server_name" is missing)"},
      {with("dns", nullptr),
       R"(server list: skipped record 1 (idx "3", server_name "Bad"): "dns" is missing)"},
      {with("port", 51820.5),
       R"(server list: skipped record 1 (idx "3", server_name "Bad"): "port" is fraction, not an integer)"},
      {with("port", "51820x"),
       R"(server list: skipped record 1 (idx "3", server_name "Bad"): "port" is no integer: 51820x)"},
      {with("server_status", "full"),
       R"(server list: skipped record 1 (idx "3", server_name "Bad"): "server_status" is no integer: full)"},
      // Values the tunnel configuration would refuse.
      {with("dns", "10.77.0.1\r\nPostUp = id"),
       R"(server list: skipped record 1 (idx "3", server_name "Bad"): "dns" is not usable in the tunnel configuration)"},
      {with("public_ip", "203.0.113.3\nPostUp = id"),
       R"(server list: skipped record 1 (idx "3", server_name "Bad"): "public_ip" is not usable in the tunnel configuration)"},
      {with("public_ip", "h\u00f6st.example"),
       R"(server list: skipped record 1 (idx "3", server_name "Bad"): "public_ip" is not usable in the tunnel configuration)"},
      {with("public_key", "abcd"),
       R"(server list: skipped record 1 (idx "3", server_name "Bad"): "public_key" is not usable in the tunnel configuration)"},
      // 44 characters of base64 whose last one carries bits past the 32 bytes.
      {with("public_key", "dGhpcyBpcyB0aGUgc2VydmVyJ3MgcHVibGljIGtleSF="),
       R"(server list: skipped record 1 (idx "3", server_name "Bad"): "public_key" is not usable in the tunnel configuration)"},
      {with("port", 0),
       R"(server list: skipped record 1 (idx "3", server_name "Bad"): "port" is not usable in the tunnel configuration)"},
      {with("port", 70000),
       R"(server list: skipped record 1 (idx "3", server_name "Bad"): "port" is not usable in the tunnel configuration)"},
      {with("port", "-1"),
       R"(server list: skipped record 1 (idx "3", server_name "Bad"): "port" is not usable in the tunnel configuration)"},
      // The log line shows the record's text escaped: it cannot forge lines of its own.
      {[&] {
         // The name mixes a real line break, quotes, the control character U+0085 and a typed
         // backslash sequence. The expected line doubles the typed backslash, so that text stays
         // distinct from the escape written for a real control character.
         json record = with("port", "1\r\nforged");
         record["server_name"] = "Bad\r\nserver list: skipped \"x\"\u0085\\u000a";
         return record;
       }(),
       R"(server list: skipped record 1 (idx "3", server_name "Bad\r\nserver list: skipped \"x\"\u0085\\u000a"): "port" is no integer: 1\r\nforged)"},
  };
  for (const auto& c : cases) {
    const test_support::LogCapture log("tarvoneth.model");
    // The bad record sits between two good ones, which shows that reading goes on after a skip and
    // that the order is kept.
    const QList<Server> servers = app::readServerList(
        answerWith({server("1", "Seoul", 1), c.record, server("2", "Busan", 5)}));
    ASSERT_EQ(servers.size(), 2) << c.record.dump();
    EXPECT_EQ(servers[0].serverName(), "Seoul");
    EXPECT_EQ(servers[1].serverName(), "Busan");
    // Good records write log lines too, so the lines are filtered before counting. The capture is
    // made anew in each round, which keeps the lines of earlier cases out of the count.
    const QStringList skipped = log.lines().filter(QStringLiteral("skipped record"));
    ASSERT_EQ(skipped.size(), 1) << c.record.dump();
    EXPECT_EQ(skipped[0], c.logLine);
  }
}

TEST_F(FetchServerTest, AListOfOnlyBadRecordsIsEmpty) {
  // Port 0, a bare number and an empty object are each skipped, and the result is an empty list
  // with no exception, the same as for a controller that has no servers.
  json badPort = server("1", "Seoul", 1);
  badPort["port"] = 0;
  EXPECT_TRUE(app::readServerList(answerWith({badPort, 7, json::object()})).isEmpty());
}

}  // namespace
