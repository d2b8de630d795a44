#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

#include "app/controller_client.h"
#include "app/desktop/user_settings.h"
#include "app/failures.h"
#include "app/main/agent_client.h"
#include "app/main/app_window.h"
#include "app/main/connection_phase.h"
#include "app/main/dialog_stack.h"
#include "app/main/failure_message.h"
#include "app/main/localization.h"
#include "app/main/navigator.h"
#include "app/main/system_tray.h"
#include "app/main/toggle_flow.h"
#include "app/main/tunnel_recovery.h"
#include "app/main/tunnel_run.h"
#include "app/main/tunnel_watch.h"
#include "app/model/device_info.h"
#include "app/model/server.h"
#include "contract/recovery_policy.h"

namespace app {

// The truth of the main screen: the connection's phase (one value, changed only through the
// transition table of connection_phase.h), the chosen server, and the dialogs open above the
// screen. The views, the tray and the notifications draw from these alone; every change is
// announced. The steps of a connect or disconnect are the toggle flow's (toggle_flow.h), the
// bringing back of a tunnel that died the recovery's (tunnel_recovery.h); this class decides
// which phase their ends lead to.
class VPNMainState final : public QObject {
  Q_OBJECT

 public:
  struct Collaborators {
    AgentClient agent;
    ControllerClient controller;
    ControllerClient probe;
    std::function<QString()> applicationVersion;
    AppWindow* appWindow = nullptr;
    SystemTray* systemTray = nullptr;
    const Localization* l10n = nullptr;
    // The user's settings: the server chosen last is remembered there. Optional.
    UserSettings* settings = nullptr;
    // How a tunnel that died is brought back, and how long the VPN service may be away.
    contract::RecoveryPolicy recovery{};
    // Tells a failure by another way than a dialog (a notification while the window is hidden);
    // false when it could not, and the dialog shows. Optional.
    std::function<bool(const QString& title, const QString& message)> tellElsewhere{};
  };

  explicit VPNMainState(Collaborators collaborators, QObject* parent = nullptr);

  // Once, when the screen is attached: starts loading the server list.
  void initState();
  // The power button and the tray's connect item: connects, disconnects, or gives a reconnect
  // up. A press while a run goes on is refused.
  void toggleVPN();
  // The server row: the server list page, unless connected or connecting (then an alert).
  void changeServer();
  // The dialog's one button: ends the program for a dialog that says so, else closes it.
  void pressDialogButton();
  // A click beside the dialog: closes it without the button's effect.

  void dismissDialog() { dialogs_.dismiss(); }
  void showDialog(const QString& title, const QString& message, bool isExit = false) {
    dialogs_.show(title, message, isExit);
  }
  // Where failures go instead of a dialog when it can take them (see Collaborators).
  void setTellElsewhere(DialogStack::TellElsewhere tell) {
    dialogs_.setTellElsewhere(std::move(tell));
  }
  // The VPN service went away: a tunnel this window holds is brought back once it returns
  // (within the policy's bound); "not running" is told only past the bound, or at once when the
  // window never reached it.
  void serviceGone();
  // The VPN service is there again.
  void serviceBack();
  // The VPN service says whether this window owns its tunnel (told when that changes).
  void tunnelOwned(bool owns) { ownsTunnel_ = owns; }
  // The user ends the program: from here on nothing is news (no reconnect, no notification).
  void quit();

  ConnectionPhase phase() const { return phase_; }
  bool isLoading() const { return phase_ == ConnectionPhase::kLoading; }
  bool isConnecting() const {
    return phase_ == ConnectionPhase::kConnecting || phase_ == ConnectionPhase::kDisconnecting;
  }
  bool isConnected() const {
    return phase_ == ConnectionPhase::kConnected || phase_ == ConnectionPhase::kDisconnecting;
  }
  bool isReconnecting() const { return phase_ == ConnectionPhase::kReconnecting; }
  // The last reconnect ended by itself without the tunnel (rather than by the user).
  bool recoveryFailed() const { return recoveryFailed_; }
  const std::optional<Server>& serverInfo() const { return serverInfo_; }
  void setServerInfo(const Server& server);
  const QList<Dialog>& dialogs() const { return dialogs_.all(); }
  // The dialog shown above the screen: the last one of the stack, if any.
  std::optional<Dialog> topDialog() const { return dialogs_.top(); }
  AppWindow* appWindow() const { return collaborators_.appWindow; }
  Navigator& pages() { return navigator_; }

  // The page the server row opens (the server list screen): makes its state for the server the
  // screen holds.
  using ServerListPage = std::function<QObject*(const std::optional<Server>& held)>;
  void setServerListPage(ServerListPage page) { serverListPage_ = std::move(page); }

  // The servers of the latest list that loaded, in the controller's order: the server list page
  // shows them at once while it fetches a fresh list.
  const QList<Server>& serverList() const { return serverList_; }
  void rememberServerList(QList<Server> servers) { serverList_ = std::move(servers); }

  // The flows themselves, for callers that await them (tests).
  QCoro::Task<> loadServerList();
  QCoro::Task<> runToggleVPN();

 signals:
  void stateChanged();
  // The phase changed from `from` to `to`.
  void phaseChanged(ConnectionPhase from, ConnectionPhase to);
  void dialogsChanged();
  // A reconnect ended: the tunnel is back (`restored`), or it was given up.
  void recoveryEnded(bool restored);

 private:
  // Changes the phase by the table; the tray follows the row's look. False when the phase
  // ignores the event.
  bool apply(ConnectionEvent event);
  // One connect or disconnect; the event it ends with. `onStart`: the connect the user asked for
  // at start, which hands a failure on the way to a reconnect.
  QCoro::Task<> toggle(bool onStart);
  // Brings a tunnel that died (or whose service went away) back, or gives it up.
  QCoro::Task<> reconnect();
  // One try of a reconnect: a fresh grant, configuration, tunnel and probe.
  QCoro::Task<TunnelRecovery::Try> retryTunnel();
  void startReconnect();
  void onTunnelLost(int state);
  // The list, then a connect when the user asked for one at start.
  QCoro::Task<> startUp();
  QCoro::Task<> runChangeServer();
  std::optional<UserSettings::RememberedServer> rememberedServer() const;
  void showTray(TrayLook look);
  // A run that failed past recovery (a shape failure): say so; the run's guard has left the
  // screen usable.
  void onToggleFailure(const QString& failure);
  // The VPN service stayed away past the bound (or was never there): told once per absence.
  void tellServiceNotRunning();
  // While the window holds no tunnel and reaches the service, it follows the service's tunnel,
  // so that it shows another window's as such and one of its own that was left up as connected.
  void followPresence();
  void onPresence(int state);
  // Asks the service to take down what it kept for this window (its traffic block).
  QCoro::Task<> releaseKeptBlock();

  Collaborators collaborators_;
  Navigator navigator_;
  ConnectionPhase phase_ = ConnectionPhase::kLoading;
  TunnelRecovery recovery_;
  bool toggleRunning_ = false;
  bool recoveryFailed_ = false;
  // The window has reached the VPN service at least once; "not running" was told for this
  // absence.
  bool serviceSeen_ = false;
  bool serviceAwayTold_ = false;
  // A reconnect gave up while the service was away: its block may be kept for this window.
  bool releaseKeptBlock_ = false;
  // The service's tunnel is this window's (the service says so when that changes).
  bool ownsTunnel_ = false;
  TunnelWatch presence_;
  QTimer serviceAwayTimer_;
  // The device's identity, asked once per reconnect for its tries.
  std::optional<DeviceInfo> device_;
  std::optional<Server> serverInfo_;
  QList<Server> serverList_;
  DialogStack dialogs_;
  ToggleFlow flow_;
  ServerListPage serverListPage_;
};

}  // namespace app
