/*
 * Checks how one server record is read from JSON, written back, logged and exposed through Qt's
 * property system. Most tests start from one valid record, seoul(), and change or remove a single
 * member before calling Server::fromJson. Failures fall into two groups: a member that is missing
 * or has the wrong JSON kind gives ShapeFailure, while a string that does not hold a number gives
 * RecoverableFailure.
 */
#include "app/model/server.h"

#include <gtest/gtest.h>

#include <QMetaProperty>
#include <QVariant>
#include <functional>
#include <string>

#include "app/failures.h"
#include "app/support/qt_test_application.h"

namespace {

using app::RecoverableFailure;
using app::Server;
using app::ShapeFailure;
using nlohmann::json;
using State = app::SERVER_STATE;

// Carries no server_status on purpose of the tests below: the record is still valid without it and
// is graded STEP0.
json seoul() {
  return {{"idx", "7"},
          {"server_name", "Seoul"},
          {"country_code", "kr"},
          {"public_ip", "203.0.113.10"},
          {"port", 51820},
          {"dns", "10.77.0.1"},
          {"public_key", "dGhpcyBpcyB0aGUgc2VydmVyJ3MgcHVibGljIGtleSE="}};
}

// Assigning through the key adds a member that seoul() lacks, such as server_status, and replaces
// one that it has.
json seoulWith(const std::string& key, const json& value) {
  json object = seoul();
  object[key] = value;
  return object;
}

json seoulWithout(const std::string& key) {
  json object = seoul();
  object.erase(key);
  return object;
}

TEST(ServerTest, ReadsEveryFieldAndStartsUnselected) {
  const Server server = Server::fromJson(seoulWith("server_status", 4));
  EXPECT_EQ(server.idx(), "7");
  EXPECT_EQ(server.serverName(), "Seoul");
  EXPECT_EQ(server.countryCode(), "kr");
  EXPECT_EQ(server.publicIp(), "203.0.113.10");
  EXPECT_EQ(server.port(), 51820);
  EXPECT_EQ(server.dns(), "10.77.0.1");
  EXPECT_EQ(server.publicKey(), "dGhpcyBpcyB0aGUgc2VydmVyJ3MgcHVibGljIGtleSE=");
  EXPECT_EQ(server.state(), State::STEP4);
  EXPECT_FALSE(server.isSelected());
}

TEST(ServerTest, StatusAsNumberOrDecimalStringGradesTheServer) {
  // Values 1 to 5 map to the step of the same number. Anything outside, such as -1, 6 or 99, falls
  // back to STEP0 instead of failing. A string may carry a sign, so "+2" gives STEP2.
  const struct {
    json status;
    State expected;
  } cases[] = {
      {3, State::STEP3},   {"3", State::STEP3},  {1, State::STEP1},    {5, State::STEP5},
      {"5", State::STEP5}, {0, State::STEP0},    {-1, State::STEP0},   {6, State::STEP0},
      {99, State::STEP0},  {"-1", State::STEP0}, {"+2", State::STEP2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Server::fromJson(seoulWith("server_status", c.status)).state(), c.expected)
        << c.status.dump();
  }
  EXPECT_EQ(Server::fromJson(seoul()).state(), State::STEP0) << "absent";
}

TEST(ServerTest, PortAsNumberOrDecimalString) {
  EXPECT_EQ(Server::fromJson(seoulWith("port", 51820)).port(), 51820);
  EXPECT_EQ(Server::fromJson(seoulWith("port", "51820")).port(), 51820);
  // Not range-checked here: the record carries what the controller says.
  EXPECT_EQ(Server::fromJson(seoulWith("port", 70000)).port(), 70000);
}

TEST(ServerTest, NumberSyntaxInStringsIsRecoverable) {
  // The whole string has to be one decimal integer: spaces, a fraction, a hex prefix, trailing
  // letters and a double sign are refused. The last text has 20 digits and exceeds the signed
  // 64-bit maximum of about 9.22e18, and it counts as a syntax error as well.
  for (const std::string text :
       {"three", "", " 3", "3 ", "3.0", "0x10", "51820abc", "+-3", "99999999999999999999"}) {
    for (const char* key : {"server_status", "port"}) {
      try {
        Server::fromJson(seoulWith(key, text));
        ADD_FAILURE() << key << " \"" << text << "\" was accepted";
      } catch (const RecoverableFailure& failure) {
        EXPECT_EQ(failure.kind(), RecoverableFailure::Kind::kNumberSyntax) << text;
      }
    }
  }
}

TEST(ServerTest, WrongKindOrMissingMemberIsAShapeFailure) {
  // The kind of the JSON number matters, not its value: 51820.0 and 5.182e4 are whole numbers but
  // are parsed as floating point. 18446744073709551615 is 2^64 - 1, an integer too large for a
  // signed 64-bit value. A server_status of null fails although an absent one is accepted.
  const std::function<json()> cases[] = {
      [] { return seoulWith("idx", 7); },
      [] { return seoulWith("server_name", json::array()); },
      [] { return seoulWith("public_key", false); },
      [] { return seoulWith("port", 51820.0); },
      [] { return seoulWith("port", json::parse("5.182e4")); },
      [] { return seoulWith("port", json::parse("18446744073709551615")); },
      [] { return seoulWith("server_status", 3.5); },
      [] { return seoulWith("server_status", nullptr); },
      [] { return seoulWith("dns", nullptr); },
      [] { return seoulWithout("idx"); },
      [] { return seoulWithout("port"); },
      [] { return seoulWithout("public_key"); },
      [] { return json::array({seoul()}); },
  };
  for (const auto& make : cases) {
    const json object = make();
    EXPECT_THROW(Server::fromJson(object), ShapeFailure) << object.dump();
  }
}

TEST(ServerTest, ToJsonWritesSevenMembersInOrderAndDropsTheGrade) {
  Server server = Server::fromJson(seoulWith("server_status", 4));
  server.setSelected(true);
  const nlohmann::ordered_json written = server.toJson();
  // Comparing the dumped text also fixes the order of the members. That works because ordered_json
  // keeps insertion order, where plain json would sort the keys.
  EXPECT_EQ(written.dump(),
            R"({"idx":"7","server_name":"Seoul","country_code":"kr","public_ip":"203.0.113.10",)"
            R"("port":51820,"dns":"10.77.0.1",)"
            R"("public_key":"dGhpcyBpcyB0aGUgc2VydmVyJ3MgcHVibGljIGtleSE="})");

  // Neither the grade nor the selection is written, so a reread server falls back to STEP0 and
  // unselected, and it equals one that was read without a status.
  const Server again = Server::fromJson(json::parse(written.dump()));
  EXPECT_EQ(again.state(), State::STEP0);
  EXPECT_FALSE(again.isSelected());
  EXPECT_EQ(again, Server::fromJson(seoul()));
}

TEST(ServerTest, LogsNameAndGradeWhenRead) {
  test_support::ensureQtApplication();
  const test_support::LogCapture log("tarvoneth.model");
  Server::fromJson(seoulWith("server_status", "3"));
  EXPECT_THROW(Server::fromJson(seoulWithout("server_name")), ShapeFailure);
  // The second line shows that logging happens before the missing name is reported: the name
  // appears as null, and then the exception follows.
  EXPECT_EQ(log.lines(), QStringList({"server json: Seoul, SERVER_STATE.STEP3",
                                      "server json: null, SERVER_STATE.STEP0"}));
}

TEST(ServerTest, PropertiesAreReadableAndOnlySelectionIsWritable) {
  Server server = Server::fromJson(seoulWith("server_status", 2));
  const QMetaObject& meta = Server::staticMetaObject;
  // An unknown name gives index -1 and an invalid property, which is not writable either. The loop
  // below therefore checks isValid() as well, or a misspelled name would pass.
  const auto property = [&](const char* name) { return meta.property(meta.indexOfProperty(name)); };

  EXPECT_EQ(property("serverName").readOnGadget(&server).toString(), "Seoul");
  EXPECT_EQ(property("port").readOnGadget(&server).toLongLong(), 51820);
  EXPECT_EQ(property("state").readOnGadget(&server).value<State>(), State::STEP2);
  for (const char* name :
       {"idx", "serverName", "countryCode", "publicIp", "dns", "port", "publicKey", "state"}) {
    EXPECT_TRUE(property(name).isValid()) << name;
    EXPECT_FALSE(property(name).isWritable()) << name;
  }

  // A copy is a value: selecting it leaves the original as it was.
  Server chosen = server;
  // writeOnGadget changes the object it is given and returns whether the write took place, so a
  // read-only property would stop the test here.
  ASSERT_TRUE(property("isSelected").writeOnGadget(&chosen, true));
  EXPECT_TRUE(chosen.isSelected());
  EXPECT_FALSE(server.isSelected());
}

TEST(ServerTest, StateTextNamesTheEnumeration) {
  EXPECT_EQ(app::serverStateText(State::STEP0), "SERVER_STATE.STEP0");
  EXPECT_EQ(app::serverStateText(State::STEP5), "SERVER_STATE.STEP5");
}

}  // namespace
