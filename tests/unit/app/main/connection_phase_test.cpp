// The connection's transition table, walked pair by pair: every phase against every event.
#include "app/main/connection_phase.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace {

using app::ConnectionEvent;
using app::ConnectionLook;
using app::ConnectionPhase;
using app::TrayLook;
using Phase = ConnectionPhase;
using Event = ConnectionEvent;

constexpr Phase kPhases[] = {Phase::kLoading,   Phase::kDisconnected, Phase::kConnecting,
                             Phase::kConnected, Phase::kReconnecting, Phase::kDisconnecting,
                             Phase::kQuitting,  Phase::kElsewhere};
constexpr Event kEvents[] = {Event::kListLoaded,      Event::kPress,       Event::kUp,
                             Event::kConnectFailed,   Event::kDown,        Event::kStillUp,
                             Event::kTunnelLost,      Event::kServiceGone, Event::kServiceBack,
                             Event::kRecovered,       Event::kGaveUp,      Event::kQuit,
                             Event::kTunnelElsewhere, Event::kTunnelMine,  Event::kNoTunnel};

// What the connection must do, written from the user's side; every pair not listed leaves the
// phase (and the tray) as it is.
const std::map<std::pair<Phase, Event>, std::pair<Phase, TrayLook>>& Expected() {
  static const std::map<std::pair<Phase, Event>, std::pair<Phase, TrayLook>> expected = [] {
    std::map<std::pair<Phase, Event>, std::pair<Phase, TrayLook>> rows{
        // The list comes in; the tray keeps its start menu until a run ends.
        {{Phase::kLoading, Event::kListLoaded}, {Phase::kDisconnected, TrayLook::kKeep}},
        {{Phase::kDisconnected, Event::kPress}, {Phase::kConnecting, TrayLook::kKeep}},
        {{Phase::kConnecting, Event::kUp}, {Phase::kConnected, TrayLook::kConnected}},
        {{Phase::kConnecting, Event::kConnectFailed},
         {Phase::kDisconnected, TrayLook::kDisconnected}},
        // The connect on start failed on the way: a reconnect takes over.
        {{Phase::kConnecting, Event::kTunnelLost}, {Phase::kReconnecting, TrayLook::kReconnecting}},
        {{Phase::kConnected, Event::kPress}, {Phase::kDisconnecting, TrayLook::kKeep}},
        {{Phase::kConnected, Event::kTunnelLost}, {Phase::kReconnecting, TrayLook::kReconnecting}},
        // A restart of the service is ridden through, not shown as a loss.
        {{Phase::kConnected, Event::kServiceGone}, {Phase::kReconnecting, TrayLook::kReconnecting}},
        {{Phase::kDisconnecting, Event::kDown}, {Phase::kDisconnected, TrayLook::kDisconnected}},
        {{Phase::kDisconnecting, Event::kStillUp}, {Phase::kConnected, TrayLook::kConnected}},
        {{Phase::kDisconnecting, Event::kGaveUp}, {Phase::kDisconnected, TrayLook::kDisconnected}},
        {{Phase::kReconnecting, Event::kRecovered}, {Phase::kConnected, TrayLook::kConnected}},
        {{Phase::kReconnecting, Event::kGaveUp}, {Phase::kDisconnected, TrayLook::kDisconnected}},
        // A press while reconnecting gives up.
        {{Phase::kReconnecting, Event::kPress}, {Phase::kDisconnecting, TrayLook::kKeep}},
        // Holding no tunnel, the window shows another user's as theirs (a press there is
        // answered by a dialog, not a run) and one of its own that was left up as connected.
        // The news of the service's tunnel means nothing while a run or a reconnect goes on.
        {{Phase::kDisconnected, Event::kTunnelElsewhere}, {Phase::kElsewhere, TrayLook::kKeep}},
        {{Phase::kDisconnected, Event::kTunnelMine}, {Phase::kConnected, TrayLook::kConnected}},
        {{Phase::kElsewhere, Event::kNoTunnel}, {Phase::kDisconnected, TrayLook::kKeep}},
        {{Phase::kElsewhere, Event::kTunnelMine}, {Phase::kConnected, TrayLook::kConnected}},
        {{Phase::kElsewhere, Event::kServiceGone}, {Phase::kDisconnected, TrayLook::kKeep}},
    };
    // Quitting is reached from everywhere, and left by nothing.
    for (const Phase phase : kPhases) {
      if (phase != Phase::kQuitting) {
        rows[{phase, Event::kQuit}] = {Phase::kQuitting, TrayLook::kKeep};
      }
    }
    return rows;
  }();
  return expected;
}

TEST(ConnectionPhaseTable, EveryPhaseTakesEveryEventAsTheUserExpects) {
  for (const Phase phase : kPhases) {
    for (const Event event : kEvents) {
      SCOPED_TRACE((app::PhaseName(phase) + " on " + app::EventName(event)).toStdString());
      const auto next = app::NextPhase(phase, event);
      const auto expected = Expected().find({phase, event});
      if (expected == Expected().end()) {
        EXPECT_FALSE(next.has_value()) << "went to " << app::PhaseName(next->to).toStdString();
        continue;
      }
      ASSERT_TRUE(next.has_value());
      EXPECT_EQ(next->to, expected->second.first);
      EXPECT_EQ(next->tray, expected->second.second);
    }
  }
}

TEST(ConnectionPhaseTable, OnceQuittingNothingIsNews) {
  // Whatever the tunnel or the service does while the program ends: no reconnect, no change of
  // the screen.
  for (const Event event : kEvents) {
    EXPECT_FALSE(app::NextPhase(Phase::kQuitting, event).has_value());
  }
  EXPECT_FALSE(app::LookOf(Phase::kQuitting).has_value()) << "the screen keeps what it showed";
}

TEST(ConnectionPhaseTable, TheLookOfEachPhase) {
  using Status = ConnectionLook::Status;
  const struct {
    Phase phase;
    Status status;
    bool powerOn, busy, recovering, serverChangeable;
  } looks[] = {
      {Phase::kLoading, Status::kDisconnected, false, false, false, true},
      {Phase::kDisconnected, Status::kDisconnected, false, false, false, true},
      {Phase::kConnecting, Status::kConnecting, false, true, false, false},
      {Phase::kConnected, Status::kConnected, true, false, false, false},
      // The button stays live while reconnecting: a press gives up.
      {Phase::kReconnecting, Status::kReconnecting, true, false, true, false},
      {Phase::kDisconnecting, Status::kConnecting, true, true, false, false},
      // Another user's tunnel: the button is off and live (a press says why nothing starts).
      {Phase::kElsewhere, Status::kElsewhere, false, false, false, true},
  };
  for (const auto& l : looks) {
    SCOPED_TRACE(app::PhaseName(l.phase).toStdString());
    const auto look = app::LookOf(l.phase);
    ASSERT_TRUE(look.has_value());
    EXPECT_EQ(look->status, l.status);
    EXPECT_EQ(look->powerOn, l.powerOn);
    EXPECT_EQ(look->busy, l.busy);
    EXPECT_EQ(look->recovering, l.recovering);
    EXPECT_EQ(look->serverChangeable, l.serverChangeable);
  }
}

}  // namespace
