/*
 * Drives the server list page's state against a demo controller process. The fixture starts a
 * controller with three servers; a test builds the state with a client for it and the server the
 * user holds now, loads, and reads back the rows and their marks. Tests that need an empty or slow
 * controller start one of their own beside the fixture's. Loading is asynchronous, so the tests
 * either await loadList or wait for the loading flag to fall.
 */
#include "app/main/server_list_state.h"

#include <gtest/gtest.h>

#include <QTest>

#include "app/support/demo_controller_process.h"
#include "app/support/qt_test_application.h"
#include "app/support/test_clients.h"
#include "main/list_test_support.h"

namespace {

using test_support::DemoControllerProcess;
using test_support::DemoServer;

// Returns every marked idx instead of the first, so a comparison with a one-element list also
// fails when two rows are marked.
QStringList Marked(const app::ServerListState& state) {
  QStringList marked;
  for (const auto& server : state.serverList()) {
    if (server.isSelected()) {
      marked << server.idx();
    }
  }
  return marked;
}

// The name and address match none of the controller's entries, so a mark on a loaded row can only
// come from the idx.
app::Server Held(const char* idx) {
  return app::Server(idx, "Held", "kr", "203.0.113.99", "10.77.0.1", 51820, "key");
}

class ServerListStateTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::ensureQtApplication(); }

  DemoControllerProcess controller{
      nlohmann::json{{"servers",
                      {DemoServer("1", "Seoul 1", "kr", 5), DemoServer("2", "Tokyo 1", "jp", 0),
                       DemoServer("3", "Frankfurt", "de", 3)}}}};
};

// Rows count from 0, so tap(2) picks the third server, idx "3", and moves the mark there from "2".
// Row 7 does not exist and yields an invalid QVariant.
TEST_F(ServerListStateTest, MarksTheHeldServerByIdxAndTapMarksAndReturnsTheChosenOne) {
  app::ServerListState state(test_support::clientOf(controller), Held("2"));
  test_support::await(state.loadList());
  ASSERT_EQ(state.serverList().size(), 3);
  EXPECT_EQ(Marked(state), QStringList{"2"}) << "matched by idx, not by name or address";

  const QVariant picked = state.tap(2);
  ASSERT_TRUE(picked.canConvert<app::Server>());
  EXPECT_EQ(picked.value<app::Server>().idx(), "3");
  EXPECT_EQ(Marked(state), QStringList{"3"});
  EXPECT_FALSE(state.tap(7).isValid());
}

TEST_F(ServerListStateTest, AHeldServerNoLongerListedMarksNothing) {
  app::ServerListState state(test_support::clientOf(controller), Held("9"));
  test_support::await(state.loadList());
  EXPECT_EQ(state.serverList().size(), 3);
  EXPECT_TRUE(Marked(state).isEmpty());
}

TEST_F(ServerListStateTest, AFailedFetchKeepsWhatTheListHad) {
  app::ServerListState state(test_support::clientOf(controller), Held("1"));
  test_support::await(state.loadList());
  ASSERT_EQ(state.serverList().size(), 3);
  // The state keeps the client it was built with, so its second load goes to the address the
  // controller had before the restart and fails.
  controller.restart();  // the old address answers no more
  test_support::await(state.loadList());
  EXPECT_EQ(state.serverList().size(), 3);

  // A state that has never loaded has no rows to keep, so here the failure shows as an empty list.
  app::ServerListState unreachable(
      app::ControllerClient(QStringLiteral("127.0.0.1:1"), test_support::trustingTestCa()),
      Held("1"));
  test_support::await(unreachable.loadList());
  EXPECT_TRUE(unreachable.serverList().isEmpty()) << "a failed first fetch leaves the body empty";
}

TEST_F(ServerListStateTest, AnEmptyListShowsNoRows) {
  DemoControllerProcess empty{nlohmann::json{{"servers", nlohmann::json::array()}}};
  app::ServerListState state(test_support::clientOf(empty), Held("1"));
  test_support::await(state.loadList());
  EXPECT_TRUE(state.serverList().isEmpty());
}

TEST_F(ServerListStateTest, ShowsTheLastListAtOnceAndTakesTapsWhileAFreshOneLoads) {
  // The delay of 1500 ms leaves time to check the old rows and tap one before the answer arrives.
  DemoControllerProcess slow{nlohmann::json{{"servers", {DemoServer("1", "Seoul 1", "kr", 5)}},
                                            {"faults", {{"server/list", {{"delay_ms", 1500}}}}}}};
  QList<app::Server> last;
  for (const char* idx : {"1", "2"}) {
    last.append(Held(idx));
  }
  // The mark is put on row 0 while the held server is "2", so the state must clear the mark it was
  // given as well as set its own.
  last[0].setSelected(true);  // the list as the main screen chose from it
  app::ServerListState state(test_support::clientOf(slow), Held("2"), last);
  QList<app::Server> loaded;
  QObject::connect(&state, &app::ServerListState::listLoaded,
                   [&loaded](const QList<app::Server>& servers) { loaded = servers; });

  // The test calls no loadList here: a state given a last list is already loading once it is
  // constructed.
  EXPECT_TRUE(state.loading());
  ASSERT_EQ(state.serverList().size(), 2) << "the last list, at once";
  EXPECT_EQ(Marked(state), QStringList{"2"}) << "marked for the held server only";
  const QVariant picked = state.tap(0);
  ASSERT_TRUE(picked.canConvert<app::Server>());
  EXPECT_EQ(picked.value<app::Server>().idx(), "1");

  ASSERT_TRUE(QTest::qWaitFor([&] { return !state.loading(); }, 15000));
  // The fresh list has one server where the old one had two, so the size alone tells them apart.
  EXPECT_EQ(state.serverList().size(), 1) << "the fresh list replaces it";
  ASSERT_EQ(loaded.size(), 1);
  EXPECT_EQ(loaded[0].serverName(), "Seoul 1");
}

TEST(StateIcon, LightsOneBarPerStep) {
  for (int step = 0; step <= 5; ++step) {
    EXPECT_EQ(app::ServerListState::barsFor(step), step);
  }
}

}  // namespace
