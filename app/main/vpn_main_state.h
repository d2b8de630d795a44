#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <optional>

#include "app/controller_client.h"
#include "app/desktop/user_settings.h"
#include "app/failures.h"
#include "app/main/agent_client.h"
#include "app/main/app_window.h"
#include "app/main/localization.h"
#include "app/main/navigator.h"
#include "app/main/system_tray.h"
#include "app/model/device_info.h"
#include "app/model/server.h"
#include "contract/recovery_policy.h"

namespace app {

// The truth of the main screen: whether the first server list is loading, whether a connect or
// disconnect runs, whether the tunnel is up, the chosen server, and the dialogs open above the
// screen. The views draw from these alone; every change is announced.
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
    // How a tunnel that died is brought back.
    contract::RecoveryPolicy recovery{};
    // Tells a failure by another way than a dialog (a notification while the window is hidden);
    // false when it could not, and the dialog shows. Optional.
    std::function<bool(const QString& title, const QString& message)> tellElsewhere{};
  };

  explicit VPNMainState(Collaborators collaborators, QObject* parent = nullptr);

  // One dialog of the stack: its title, its text, and whether its button ends the program.
  struct Dialog {
    QString title;
    QString message;
    bool isExit = false;
  };

  // Once, when the screen is attached: starts loading the server list.
  void initState();
  // The power button and the tray's connect item. A second press while a run goes on is
  // refused.
  void toggleVPN();
  // The server row: the server list page, unless connected or connecting (then an alert).
  void changeServer();
  // The dialog's one button: ends the program for a dialog that says so, else closes it.
  void pressDialogButton();
  // A click beside the dialog: closes it without the button's effect.
  void dismissDialog();

  void showDialog(const QString& title, const QString& message, bool isExit = false);
  // Where failures go instead of a dialog when it can take them (see Collaborators).
  void setTellElsewhere(std::function<bool(const QString&, const QString&)> tell) {
    collaborators_.tellElsewhere = std::move(tell);
  }
  // The VPN service went away: a tunnel the screen shows is no longer this window's, so the
  // screen shows disconnected at once.
  void markServiceLost();

  bool isLoading() const { return isLoading_; }
  bool isConnecting() const { return isConnecting_; }
  bool isConnected() const { return isConnected_; }
  // The tunnel died and the window is bringing it back: neither connecting nor connected.
  bool isReconnecting() const { return isReconnecting_; }
  // The last recovery ran out of tries (rather than being stopped by the user).
  bool recoveryFailed() const { return recoveryFailed_; }
  const std::optional<Server>& serverInfo() const { return serverInfo_; }
  void setServerInfo(const Server& server);
  QVariantList dialogs() const { return dialogs_; }
  // The dialog shown above the screen: the last one of the stack, if any.
  std::optional<Dialog> topDialog() const;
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
  void dialogsChanged();
  // A recovery ended: the tunnel is back (`restored`), or the tries ran out or the user gave up.
  void recoveryEnded(bool restored);
  // Wakes a recovery's pause (its timer, or the user giving up).
  void recoveryWake();

 private:
  // The part of a run that a recoverable failure interrupted: it decides what the user is told.
  enum class RunStep { kIdentity, kController, kTunnel, kProbe, kDisconnect };

  // The device's identity for a run; none (and a dialog) when the agent could not give it.
  QCoro::Task<std::optional<DeviceInfo>> identifyDevice(bool disconnecting);
  // A connect from the grant to the probe; the connected state it leaves behind.
  QCoro::Task<bool> connectTunnel(DeviceInfo device);
  // The tunnel taken down; the connected state it leaves behind.
  QCoro::Task<bool> disconnectTunnel();
  // After a recoverable failure: logs it, takes down what the run brought up (a disconnect tries
  // once more) and tells the user. `result` is the run's result flag so far.
  QCoro::Task<bool> recoverFromFailure(RecoverableFailure failure, RunStep step, bool result,
                                       bool takeDown);
  // The user's words for a failure at `step`.
  QString failureMessage(RunStep step, RecoverableFailure::Kind kind) const;
  // Follows the tunnel the run `generation` brought up until it dies, then starts a recovery.
  QCoro::Task<> watchTunnel(quint64 generation);
  // Brings a tunnel that died back: tries with pauses between them, then gives up.
  QCoro::Task<> recoverTunnel();
  // One try of a recovery: a fresh grant, configuration, tunnel and probe. True when the probe
  // answered; a refusal by the VPN service ends the recovery at once (rethrown).
  QCoro::Task<bool> retryTunnel(const DeviceInfo& device);
  // The installed version the controller is told, if the host can read it.
  QString applicationVersion() const;
  // The controller client of this connection: pinned to the address resolved at its start.
  ControllerClient connectionController() const;
  // The grant's companions for the VPN service (the controller's address, the traffic block).
  TunnelGuard tunnelGuard() const;
  // The list, then a connect when the user asked for one at start.
  QCoro::Task<> startUp();
  QCoro::Task<> runChangeServer();
  std::optional<UserSettings::RememberedServer> rememberedServer() const;
  // The last state update of a run: the connected state, the tray rebuilt for it, connecting
  // over.
  void updateSystemTray(bool connected);
  enum class TrayLook { kDisconnected, kConnected, kReconnecting };
  // The tray's icon and first menu item for a look.
  void showTray(TrayLook look);
  void setConnecting(bool connecting);
  // A run that failed past recovery (a shape failure): say so; the run's guard has left the
  // screen usable.
  void onToggleFailure(const QString& failure);

  Collaborators collaborators_;
  Navigator navigator_;
  bool isLoading_ = true;
  bool isConnecting_ = false;
  bool isConnected_ = false;
  bool toggleRunning_ = false;
  bool isReconnecting_ = false;
  bool giveUp_ = false;
  bool recoveryFailed_ = false;
  // The last connect failed on the way to the server (out of reach, no answer): a try later
  // may work.
  bool retryableFailure_ = false;
  // The start's connect holds its dialogs until it knows whether the recovery takes over.
  bool holdDialogs_ = false;
  QVariantList heldDialogs_;
  // Counts the tunnels this window brought up: a watch of an older one ends by itself.
  quint64 tunnelGeneration_ = 0;
  // The controller's address, resolved once per connect so that a recovery looks up no name.
  std::optional<QHostAddress> controllerAddress_;
  std::optional<Server> serverInfo_;
  QList<Server> serverList_;
  QVariantList dialogs_;
  ServerListPage serverListPage_;
};

}  // namespace app
