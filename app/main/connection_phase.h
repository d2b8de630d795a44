#pragma once

#include <QString>
#include <optional>

namespace app {

// Where the main screen's connection stands. The window keeps exactly one of these; the
// connection view, the tray and the notifications read it and nothing else.
enum class ConnectionPhase {
  kLoading,        // the first server list is not in yet
  kDisconnected,   // no tunnel of this window's
  kConnecting,     // a connect runs
  kConnected,      // this window's tunnel is up and proven
  kReconnecting,   // the tunnel (or the VPN service) went away and the window brings it back
  kDisconnecting,  // a disconnect runs, or a reconnect is being given up
  kQuitting,       // the user quits: nothing that happens from here on is news
  kElsewhere,      // another window's tunnel is up (another user's): this window holds none
};

// What can happen to the connection.
enum class ConnectionEvent {
  kListLoaded,     // the first server list came in
  kPress,          // the power button or the tray's connect item
  kUp,             // a connect ended with the tunnel up
  kConnectFailed,  // a connect ended without a tunnel
  kDown,           // a disconnect ended with the tunnel down
  kStillUp,        // a disconnect ended with the tunnel still up
  kTunnelLost,     // the tunnel died under the window
  kServiceGone,    // the VPN service went away
  kServiceBack,    // the VPN service is there again
  kRecovered,      // a reconnect brought the tunnel back
  kGaveUp,         // a reconnect ended without a tunnel
  kQuit,           // the user ends the program (tray, keyboard, signal, session end)
  // What the VPN service says of its tunnel while this window holds none:
  kTunnelElsewhere,  // another window's tunnel is up
  kTunnelMine,       // this window's own tunnel is up after all
  kNoTunnel,         // no tunnel is up
};

// How the tray changes with a transition: the tray keeps what it shows from the start until a
// connect or disconnect first ends, so it is part of the transition rather than of the phase.
enum class TrayLook { kKeep, kDisconnected, kConnected, kReconnecting };

// One row of the transition table.
struct Transition {
  ConnectionPhase to;
  TrayLook tray;
};

// The phase and tray after `event` in `phase`; none when the phase ignores the event.
std::optional<Transition> NextPhase(ConnectionPhase phase, ConnectionEvent event);

// What the main screen shows for a phase.
struct ConnectionLook {
  enum class Status { kConnecting, kConnected, kReconnecting, kDisconnected, kElsewhere };
  Status status = Status::kDisconnected;
  // The power image shows on.
  bool powerOn = false;
  // A run goes on: the ring turns and the button takes no press.
  bool busy = false;
  // The tunnel is being brought back: the ring turns and a press gives up.
  bool recovering = false;
  // The server row opens the server list (rather than an alert).
  bool serverChangeable = false;
};

// The look of a phase; none for quitting, where the screen keeps what it showed.
std::optional<ConnectionLook> LookOf(ConnectionPhase phase);

// Names for the developer log.
QString PhaseName(ConnectionPhase phase);
QString EventName(ConnectionEvent event);

}  // namespace app
