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
  // The VPN service went away: a tunnel the screen shows is no longer this window's, so the
  // screen shows disconnected at once.
  void markServiceLost();

  bool isLoading() const { return isLoading_; }
  bool isConnecting() const { return isConnecting_; }
  bool isConnected() const { return isConnected_; }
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
  // The list, then a connect when the user asked for one at start.
  QCoro::Task<> startUp();
  QCoro::Task<> runChangeServer();
  std::optional<UserSettings::RememberedServer> rememberedServer() const;
  // The last state update of a run: the connected state, the tray rebuilt for it, connecting
  // over.
  void updateSystemTray(bool connected);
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
  std::optional<Server> serverInfo_;
  QList<Server> serverList_;
  QVariantList dialogs_;
  ServerListPage serverListPage_;
};

}  // namespace app
