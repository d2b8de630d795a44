#include "app/main/connection_phase.h"

#include <array>

namespace app {
namespace {

using Phase = ConnectionPhase;
using Event = ConnectionEvent;

struct Row {
  Phase from;
  Event event;
  Phase to;
  TrayLook tray;
};

// Every change the connection can make; a pair that is not here leaves the phase as it is.
// Quitting is left by nothing. A run under way (connecting, disconnecting) meets the VPN
// service's loss in its own calls and ends by them, so the loss alone changes nothing there.
constexpr std::array kTable{
    Row{Phase::kLoading, Event::kListLoaded, Phase::kDisconnected, TrayLook::kKeep},
    Row{Phase::kDisconnected, Event::kPress, Phase::kConnecting, TrayLook::kKeep},
    Row{Phase::kConnecting, Event::kUp, Phase::kConnected, TrayLook::kConnected},
    Row{Phase::kConnecting, Event::kConnectFailed, Phase::kDisconnected, TrayLook::kDisconnected},
    // The connect on start failed on the way (the controller or the server out of reach).
    Row{Phase::kConnecting, Event::kTunnelLost, Phase::kReconnecting, TrayLook::kReconnecting},
    Row{Phase::kConnected, Event::kPress, Phase::kDisconnecting, TrayLook::kKeep},
    Row{Phase::kConnected, Event::kTunnelLost, Phase::kReconnecting, TrayLook::kReconnecting},
    Row{Phase::kConnected, Event::kServiceGone, Phase::kReconnecting, TrayLook::kReconnecting},
    Row{Phase::kDisconnecting, Event::kDown, Phase::kDisconnected, TrayLook::kDisconnected},
    Row{Phase::kDisconnecting, Event::kStillUp, Phase::kConnected, TrayLook::kConnected},
    // A reconnect the user gave up has ended.
    Row{Phase::kDisconnecting, Event::kGaveUp, Phase::kDisconnected, TrayLook::kDisconnected},
    Row{Phase::kReconnecting, Event::kRecovered, Phase::kConnected, TrayLook::kConnected},
    Row{Phase::kReconnecting, Event::kGaveUp, Phase::kDisconnected, TrayLook::kDisconnected},
    Row{Phase::kReconnecting, Event::kPress, Phase::kDisconnecting, TrayLook::kKeep},
    // While this window holds no tunnel it follows the service's: another window's is shown as
    // such (the tray keeps its disconnected look), and a tunnel of its own that a failed
    // take-down left up is shown connected and followed like any other.
    Row{Phase::kDisconnected, Event::kTunnelElsewhere, Phase::kElsewhere, TrayLook::kKeep},
    Row{Phase::kDisconnected, Event::kTunnelMine, Phase::kConnected, TrayLook::kConnected},
    Row{Phase::kElsewhere, Event::kNoTunnel, Phase::kDisconnected, TrayLook::kKeep},
    Row{Phase::kElsewhere, Event::kTunnelMine, Phase::kConnected, TrayLook::kConnected},
    // The service's stop takes every tunnel down; what a killed one left, its next start clears.
    Row{Phase::kElsewhere, Event::kServiceGone, Phase::kDisconnected, TrayLook::kKeep},
};

}  // namespace

std::optional<Transition> NextPhase(ConnectionPhase phase, ConnectionEvent event) {
  if (phase == Phase::kQuitting) {
    return std::nullopt;
  }
  if (event == Event::kQuit) {
    return Transition{Phase::kQuitting, TrayLook::kKeep};
  }
  for (const Row& row : kTable) {
    if (row.from == phase && row.event == event) {
      return Transition{row.to, row.tray};
    }
  }
  return std::nullopt;
}

std::optional<ConnectionLook> LookOf(ConnectionPhase phase) {
  using Status = ConnectionLook::Status;
  switch (phase) {
    case Phase::kLoading:
    case Phase::kDisconnected:
      return ConnectionLook{Status::kDisconnected, false, false, false, true};
    case Phase::kConnecting:
      return ConnectionLook{Status::kConnecting, false, true, false, false};
    case Phase::kDisconnecting:
      return ConnectionLook{Status::kConnecting, true, true, false, false};
    case Phase::kConnected:
      return ConnectionLook{Status::kConnected, true, false, false, false};
    case Phase::kReconnecting:
      return ConnectionLook{Status::kReconnecting, true, false, true, false};
    case Phase::kElsewhere:
      return ConnectionLook{Status::kElsewhere, false, false, false, true};
    case Phase::kQuitting:
      break;
  }
  return std::nullopt;
}

QString PhaseName(ConnectionPhase phase) {
  switch (phase) {
    case Phase::kLoading:
      return QStringLiteral("loading");
    case Phase::kDisconnected:
      return QStringLiteral("disconnected");
    case Phase::kConnecting:
      return QStringLiteral("connecting");
    case Phase::kConnected:
      return QStringLiteral("connected");
    case Phase::kReconnecting:
      return QStringLiteral("reconnecting");
    case Phase::kDisconnecting:
      return QStringLiteral("disconnecting");
    case Phase::kQuitting:
      return QStringLiteral("quitting");
    case Phase::kElsewhere:
      return QStringLiteral("another window's tunnel");
  }
  return {};
}

QString EventName(ConnectionEvent event) {
  switch (event) {
    case Event::kListLoaded:
      return QStringLiteral("list loaded");
    case Event::kPress:
      return QStringLiteral("press");
    case Event::kUp:
      return QStringLiteral("up");
    case Event::kConnectFailed:
      return QStringLiteral("connect failed");
    case Event::kDown:
      return QStringLiteral("down");
    case Event::kStillUp:
      return QStringLiteral("still up");
    case Event::kTunnelLost:
      return QStringLiteral("tunnel lost");
    case Event::kServiceGone:
      return QStringLiteral("service gone");
    case Event::kServiceBack:
      return QStringLiteral("service back");
    case Event::kRecovered:
      return QStringLiteral("recovered");
    case Event::kGaveUp:
      return QStringLiteral("gave up");
    case Event::kQuit:
      return QStringLiteral("quit");
    case Event::kTunnelElsewhere:
      return QStringLiteral("another window's tunnel up");
    case Event::kTunnelMine:
      return QStringLiteral("own tunnel up");
    case Event::kNoTunnel:
      return QStringLiteral("no tunnel");
  }
  return {};
}

}  // namespace app
