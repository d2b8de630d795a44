#include "app/main/vpn_main_state.h"

#include <QCoroSignal>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTimer>
#include <utility>

#include "app/connect_answer.h"
#include "app/failures.h"
#include "app/main/flow_launcher.h"
#include "app/model/device_info.h"
#include "app/model/fetch_server.h"
#include "app/model/json_members.h"
#include "contract/agent_contract.h"

Q_LOGGING_CATEGORY(lcMain, "tarvoneth.app.main")

namespace app {
namespace {

// The listed server the user picked last: the same "idx", or else the same name and address;
// the first server when it is no longer listed.
qsizetype IndexOfRemembered(const QList<Server>& servers,
                            const UserSettings::RememberedServer& remembered) {
  for (qsizetype i = 0; i < servers.size(); ++i) {
    if (servers[i].idx() == remembered.idx) {
      return i;
    }
  }
  for (qsizetype i = 0; i < servers.size(); ++i) {
    if (servers[i].serverName() == remembered.serverName &&
        servers[i].publicIp() == remembered.publicIp) {
      return i;
    }
  }
  return 0;
}

const QStringList kStartMenuTail = {QStringLiteral("Show"), QStringLiteral("Hide"),
                                    QStringLiteral("Exit")};

// One dialog of the stack as the views read it.
QVariantMap DialogEntry(const QString& title, const QString& message, bool isExit) {
  return {{QStringLiteral("title"), title},
          {QStringLiteral("message"), message},
          {QStringLiteral("isExit"), isExit}};
}

// The VPN service refused the call or is gone, or this computer would not take the
// configuration: asking again would not help.
bool IsServiceRefusal(RecoverableFailure::Kind kind) {
  using Kind = RecoverableFailure::Kind;
  return kind == Kind::kNotAuthorized || kind == Kind::kServiceUnavailable ||
         kind == Kind::kInUse || kind == Kind::kBlockFailed || kind == Kind::kConfigNotWritten;
}

}  // namespace

VPNMainState::VPNMainState(Collaborators collaborators, QObject* parent)
    : QObject(parent), collaborators_(std::move(collaborators)) {}

std::optional<VPNMainState::Dialog> VPNMainState::topDialog() const {
  if (dialogs_.isEmpty()) {
    return std::nullopt;
  }
  const QVariantMap top = dialogs_.last().toMap();
  return Dialog{top.value(QStringLiteral("title")).toString(),
                top.value(QStringLiteral("message")).toString(),
                top.value(QStringLiteral("isExit")).toBool()};
}

void VPNMainState::setServerInfo(const Server& server) {
  serverInfo_ = server;
  emit stateChanged();
}

void VPNMainState::setConnecting(bool connecting) {
  isConnecting_ = connecting;
  emit stateChanged();
}

void VPNMainState::initState() {
  LaunchFlow(startUp(), QStringLiteral("loadServerList"), [this](const QString&) {
    // A list that came in a shape no one can use: the same dialog as an unreachable server.
    showDialog(collaborators_.l10n->error(), collaborators_.l10n->canNotConnectToServer(), true);
  });
}

QCoro::Task<> VPNMainState::startUp() {
  QPointer<VPNMainState> self(this);
  co_await loadServerList();
  // One try when the user asked for it. When it fails on the way (the controller or the
  // server out of reach), the recovery takes over as for a tunnel that died, and the try's
  // failure is not told; any other failure is told like any other connect's.
  if (!self || isLoading_ || collaborators_.settings == nullptr ||
      !collaborators_.settings->connectOnStart() || toggleRunning_) {
    co_return;
  }
  qCDebug(lcMain) << "connect on start";
  retryableFailure_ = false;
  holdDialogs_ = true;
  try {
    co_await runToggleVPN();
  } catch (const ShapeFailure& failure) {
    onToggleFailure(QString::fromUtf8(failure.what()));
  }
  if (!self) {
    co_return;
  }
  holdDialogs_ = false;
  const QVariantList held = std::exchange(heldDialogs_, {});
  if (!isConnected_ && retryableFailure_) {
    qCDebug(lcMain) << "connect on start failed on the way: reconnecting";
    LaunchFlow(recoverTunnel(), QStringLiteral("recoverTunnel"),
               [this](const QString& failure) { onToggleFailure(failure); });
    co_return;
  }
  for (const QVariant& dialog : held) {
    const QVariantMap fields = dialog.toMap();
    showDialog(fields.value(QStringLiteral("title")).toString(),
               fields.value(QStringLiteral("message")).toString());
  }
}

QCoro::Task<> VPNMainState::loadServerList() {
  QPointer<VPNMainState> self(this);
  std::optional<Server> last;
  try {
    const QString info = co_await collaborators_.agent.getLastServerInfo();
    qCDebug(lcMain).noquote() << QStringLiteral("strInfo: ") + info;
    if (!info.isEmpty()) {
      last = Server::fromJson(json::requireObject(json::parse(info), "the last server"));
    }
  } catch (const RecoverableFailure& failure) {
    qCDebug(lcMain).noquote() << QStringLiteral("Exception: ") + failure.text();
  }
  if (!self) {
    co_return;
  }
  try {
    QList<Server> servers = co_await fetchServer(collaborators_.controller);
    if (!self) {
      co_return;
    }
    if (servers.isEmpty()) {
      throw RecoverableFailure(RecoverableFailure::Kind::kStatus,
                               QStringLiteral("the server list is empty"));
    }
    qsizetype chosen = 0;
    if (last) {
      for (qsizetype i = 0; i < servers.size(); ++i) {
        if (servers[i].serverName() == last->serverName() &&
            servers[i].publicIp() == last->publicIp()) {
          chosen = i;
          break;
        }
      }
    } else if (const auto remembered = rememberedServer()) {
      // The window's own memory of the user's last pick, when the agent names none.
      chosen = IndexOfRemembered(servers, *remembered);
    }
    servers[chosen].setSelected(true);
    serverInfo_ = servers[chosen];
    serverList_ = std::move(servers);
    isLoading_ = false;
    emit stateChanged();
  } catch (const RecoverableFailure& failure) {
    qCDebug(lcMain).noquote() << QStringLiteral("Exception: ") + failure.text();
    if (self) {
      showDialog(collaborators_.l10n->error(), collaborators_.l10n->canNotConnectToServer(), true);
    }
  }
}

void VPNMainState::toggleVPN() {
  if (isReconnecting_) {
    // A press while the tunnel is being brought back gives up and disconnects.
    qCDebug(lcMain) << "reconnect: given up by the user";
    giveUp_ = true;
    emit recoveryWake();
    return;
  }
  if (toggleRunning_ || isLoading_) {
    qCDebug(lcMain) << "toggleVPN refused: a run is in progress or nothing is loaded";
    return;
  }
  toggleRunning_ = true;
  LaunchFlow(runToggleVPN(), QStringLiteral("toggleVPN"),
             [this](const QString& failure) { onToggleFailure(failure); });
}

void VPNMainState::onToggleFailure(const QString&) {
  showDialog(collaborators_.l10n->error(), collaborators_.l10n->texts().answerNotUnderstood());
}

QCoro::Task<> VPNMainState::runToggleVPN() {
  QPointer<VPNMainState> self(this);
  toggleRunning_ = true;
  // Whatever ends the run (its end, a shape failure, the state's death), the screen is left
  // usable: no run is marked as going on and nothing is shown as connecting.
  const auto guard = qScopeGuard([self] {
    if (self) {
      self->toggleRunning_ = false;
      if (self->isConnecting_) {
        self->setConnecting(false);
      }
    }
  });
  const bool wasConnected = isConnected_;
  const std::optional<DeviceInfo> device = co_await identifyDevice(wasConnected);
  if (!self || !device) {
    co_return;
  }
  setConnecting(true);
  // A watch of the tunnel before this run ends by itself.
  ++tunnelGeneration_;
  const bool result = wasConnected ? co_await disconnectTunnel() : co_await connectTunnel(*device);
  if (self) {
    updateSystemTray(result);
    if (result) {
      LaunchFlow(watchTunnel(tunnelGeneration_), QStringLiteral("watchTunnel"), {});
    }
  }
}

QCoro::Task<std::optional<DeviceInfo>> VPNMainState::identifyDevice(bool disconnecting) {
  QPointer<VPNMainState> self(this);
  DeviceInfo device;
  try {
    device = co_await collaborators_.agent.getClientInfo();
  } catch (const RecoverableFailure& failure) {
    // Before the run shows anything; the user still learns that it did not start.
    qCDebug(lcMain).noquote() << QStringLiteral("Exception: ") + failure.text();
    if (self) {
      showDialog(collaborators_.l10n->error(),
                 failureMessage(disconnecting ? RunStep::kDisconnect : RunStep::kIdentity,
                                failure.kind()));
    }
    co_return std::nullopt;
  }
  qCDebug(lcMain).noquote() << QStringLiteral("device id : ") + device.deviceId;
  qCDebug(lcMain).noquote() << QStringLiteral("public_key : ") + device.publicKey;
  // qGuiApp casts whatever application there is; without a GUI one (the tests' core
  // application) that cast is undefined, so ask for the type first.
  const auto* guiApp = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  qCDebug(lcMain).noquote() << QStringLiteral("devicePixelRatio ") +
                                   QString::number(guiApp ? guiApp->devicePixelRatio() : 1.0);
  co_return device;
}

QCoro::Task<bool> VPNMainState::connectTunnel(DeviceInfo device) {
  QPointer<VPNMainState> self(this);
  const Localization& l10n = *collaborators_.l10n;
  RunStep step = RunStep::kController;
  bool tunnelStartedHere = false;
  std::optional<RecoverableFailure> failure;
  try {
    // Looked up once for the whole connection: a recovery then reaches the controller without a
    // name lookup, which the traffic block would stop outside the tunnel.
    controllerAddress_ = co_await collaborators_.controller.resolve();
    if (!self) {
      co_return false;
    }
    const ControllerReply reply =
        co_await connectionController().connectActive(device, *serverInfo_, applicationVersion());
    if (!self) {
      co_return false;
    }
    if (reply.status() == 200) {
      // Logged before it is decoded, so an answer that is no JSON is in the log too.
      qCDebug(lcMain).noquote() << QStringLiteral("jsonResPonse : ") + reply.text();
    } else {
      setConnecting(false);
    }
    const ConnectAnswer answer = ConnectAnswer::read(reply);
    if (answer.outcome == ConnectAnswer::Outcome::kServerError) {
      showDialog(QString::number(answer.status), answer.reasonPhrase);
      co_return false;
    }
    if (answer.outcome == ConnectAnswer::Outcome::kRefused) {
      showDialog(l10n.error(), answer.message);
      co_return false;
    }

    step = RunStep::kTunnel;
    const bool written =
        co_await collaborators_.agent.modifyTunnel(answer.privateIp, *serverInfo_, tunnelGuard());
    if (!self) {
      co_return false;
    }
    if (!written) {
      // No configuration was written: starting the tunnel would run a stale one.
      qCDebug(lcMain) << "modifyTunnel wrote no configuration";
      showDialog(l10n.error(), l10n.canNotConnectToServer());
      co_return false;
    }
    const bool up = co_await collaborators_.agent.toggleTunnel();
    tunnelStartedHere = up;
    qCDebug(lcMain).noquote() << QStringLiteral("tunnel conn result : ") +
                                     (up ? QStringLiteral("true") : QStringLiteral("false"));
    if (!self) {
      co_return up;
    }
    if (!up) {
      showDialog(l10n.error(), l10n.texts().tunnelNotStarted());
      co_return false;
    }

    step = RunStep::kProbe;
    const ControllerReply probe = co_await collaborators_.probe.get(QString());
    if (!self) {
      co_return up;
    }
    if (probe.status() == 200) {
      co_return true;
    }
    // The tunnel does not work: take it down rather than leave traffic in it.
    retryableFailure_ = true;
    const bool stillUp = co_await collaborators_.agent.toggleTunnel();
    if (self) {
      showDialog(l10n.error(), l10n.failCheckConnection());
    }
    co_return stillUp;
  } catch (const RecoverableFailure& caught) {
    failure = caught;
  }
  if (!self) {
    co_return false;
  }
  co_return co_await recoverFromFailure(*failure, step, false, tunnelStartedHere);
}

QCoro::Task<bool> VPNMainState::disconnectTunnel() {
  QPointer<VPNMainState> self(this);
  std::optional<RecoverableFailure> failure;
  try {
    // A tunnel still up after the toggle is believed as it is: the screen stays connected.
    co_return co_await collaborators_.agent.toggleTunnel();
  } catch (const RecoverableFailure& caught) {
    failure = caught;
  }
  if (!self) {
    co_return true;
  }
  co_return co_await recoverFromFailure(*failure, RunStep::kDisconnect, true, true);
}

QCoro::Task<bool> VPNMainState::recoverFromFailure(RecoverableFailure failure, RunStep step,
                                                   bool result, bool takeDown) {
  QPointer<VPNMainState> self(this);
  const bool wasConnected = step == RunStep::kDisconnect;
  switch (failure.kind()) {
    case RecoverableFailure::Kind::kAgentError:
      // The agent answered, so asking it again would not help; the state stays as it was.
      qCDebug(lcMain).noquote() << QStringLiteral("platform Exception ") + failure.text();
      takeDown = false;
      break;
    case RecoverableFailure::Kind::kNotAuthorized:
    case RecoverableFailure::Kind::kServiceUnavailable:
    case RecoverableFailure::Kind::kInUse:
    case RecoverableFailure::Kind::kBlockFailed:
      // The service refused the call or is gone: asking it again would not help, and a tunnel
      // that is gone with the service, is another window's or never started is not this
      // window's to take down.
      qCDebug(lcMain).noquote() << QStringLiteral("service Exception ") + failure.text();
      takeDown = false;
      result = result && failure.kind() == RecoverableFailure::Kind::kNotAuthorized;
      break;
    case RecoverableFailure::Kind::kTimeout:
      qCDebug(lcMain).noquote() << QStringLiteral("Timeout Exception ") + failure.text();
      result = false;
      retryableFailure_ = !wasConnected;
      break;
    case RecoverableFailure::Kind::kNetwork:
    case RecoverableFailure::Kind::kTls:
      qCDebug(lcMain) << "Exception";
      result = false;
      retryableFailure_ = !wasConnected && step != RunStep::kTunnel;
      break;
    default:
      qCDebug(lcMain) << "Exception";
      result = false;
      break;
  }
  // Take down only what this run brought up (or, for a disconnect, try once more); a run that
  // failed before its own "toggleTunnel" never starts a tunnel.
  if (takeDown) {
    std::optional<bool> up;
    try {
      up = co_await collaborators_.agent.toggleTunnel();
    } catch (const RecoverableFailure& again) {
      qCDebug(lcMain).noquote() << QStringLiteral("Exception: ") + again.text();
    }
    if (!self) {
      co_return false;
    }
    result = up.value_or(wasConnected);
  }
  // A connect always says why it failed; a disconnect only when the tunnel is still up.
  if (!wasConnected || result) {
    showDialog(collaborators_.l10n->error(), failureMessage(step, failure.kind()));
  }
  co_return result;
}

QString VPNMainState::failureMessage(RunStep step, RecoverableFailure::Kind kind) const {
  const AppLocalizations& texts = collaborators_.l10n->texts();
  using Kind = RecoverableFailure::Kind;
  switch (kind) {
    case Kind::kNotAuthorized:
      return texts.notAuthorized();
    case Kind::kServiceUnavailable:
      return texts.serviceNotRunning();
    case Kind::kInUse:
      return texts.tunnelInUse();
    case Kind::kBlockFailed:
      return texts.trafficBlockFailed();
    case Kind::kConfigNotWritten:
      return texts.configNotWritten();
    default:
      break;
  }
  const bool agentFailed = kind == Kind::kAgentError || kind == Kind::kMissingHandler;
  switch (step) {
    case RunStep::kIdentity:
    case RunStep::kTunnel:
      return texts.tunnelNotStarted();
    case RunStep::kDisconnect:
      return texts.tunnelNotStopped();
    case RunStep::kController:
      if (agentFailed) {
        return texts.tunnelNotStarted();
      }
      return kind == Kind::kNetwork || kind == Kind::kTls || kind == Kind::kTimeout
                 ? texts.controllerUnreachable()
                 : texts.answerNotUnderstood();
    case RunStep::kProbe:
      return agentFailed ? texts.tunnelNotStarted() : texts.vpnServerNoAnswer();
  }
  return texts.canNotConnectToServer();
}

QString VPNMainState::applicationVersion() const {
  return collaborators_.applicationVersion ? collaborators_.applicationVersion() : QString();
}

ControllerClient VPNMainState::connectionController() const {
  return controllerAddress_ ? collaborators_.controller.pinnedTo(*controllerAddress_)
                            : collaborators_.controller;
}

TunnelGuard VPNMainState::tunnelGuard() const {
  const UserSettings* settings = collaborators_.settings;
  return {connectionController().pinnedAddress(),
          settings == nullptr || settings->blockWhenDropped(),
          settings != nullptr && settings->allowLocalNetwork()};
}

QCoro::Task<> VPNMainState::watchTunnel(quint64 generation) {
  QPointer<VPNMainState> self(this);
  int known = contract::agent_channel::tunnel_state::kUp;
  for (;;) {
    int state = known;
    try {
      state = co_await collaborators_.agent.watchTunnel(known);
    } catch (const RecoverableFailure& failure) {
      // The service went away (the service watch tells the screen) or cannot watch: nothing
      // more to follow.
      qCDebug(lcMain).noquote() << QStringLiteral("watchTunnel ended: ") + failure.text();
      co_return;
    }
    if (!self || generation != tunnelGeneration_) {
      co_return;
    }
    if (state == contract::agent_channel::tunnel_state::kUp) {
      known = state;
      continue;
    }
    if (!isConnected_ || toggleRunning_ || isReconnecting_) {
      co_return;
    }
    qCDebug(lcMain).noquote() << QStringLiteral("tunnel lost (state %1): reconnecting").arg(state);
    LaunchFlow(recoverTunnel(), QStringLiteral("recoverTunnel"),
               [this](const QString& failure) { onToggleFailure(failure); });
    co_return;
  }
}

QCoro::Task<> VPNMainState::recoverTunnel() {
  QPointer<VPNMainState> self(this);
  isReconnecting_ = true;
  giveUp_ = false;
  recoveryFailed_ = false;
  ++tunnelGeneration_;
  isConnected_ = false;
  showTray(TrayLook::kReconnecting);
  emit stateChanged();
  // Whatever ends the recovery, the screen is left usable.
  const auto guard = qScopeGuard([self] {
    if (self && self->isReconnecting_) {
      self->isReconnecting_ = false;
      self->updateSystemTray(self->isConnected_);
    }
  });

  std::optional<DeviceInfo> device;
  std::optional<RecoverableFailure> refusal;
  const contract::RecoveryPolicy& policy = collaborators_.recovery;
  for (int attempt = 1; attempt <= policy.maxTries && !giveUp_; ++attempt) {
    const auto delay = policy.delayBefore(attempt);
    qCDebug(lcMain).noquote() << QStringLiteral("reconnect: try %1 of %2 in %3 ms")
                                     .arg(attempt)
                                     .arg(policy.maxTries)
                                     .arg(delay.count());
    QTimer pause;
    pause.setSingleShot(true);
    connect(&pause, &QTimer::timeout, this, &VPNMainState::recoveryWake);
    pause.start(delay);
    co_await qCoro(this, &VPNMainState::recoveryWake);
    if (!self) {
      co_return;
    }
    if (giveUp_) {
      break;
    }
    bool back = false;
    try {
      if (!device) {
        device = co_await collaborators_.agent.getClientInfo();
      }
      back = co_await retryTunnel(*device);
    } catch (const RecoverableFailure& failure) {
      qCDebug(lcMain).noquote() << QStringLiteral("reconnect: ") + failure.text();
      if (IsServiceRefusal(failure.kind())) {
        refusal = failure;
      }
    }
    if (!self) {
      co_return;
    }
    if (refusal) {
      break;
    }
    if (back) {
      qCDebug(lcMain) << "reconnect: the tunnel is back";
      isReconnecting_ = false;
      updateSystemTray(true);
      emit recoveryEnded(true);
      LaunchFlow(watchTunnel(tunnelGeneration_), QStringLiteral("watchTunnel"), {});
      co_return;
    }
  }

  // Given up: by the user, by the service's refusal, or after the last try.
  recoveryFailed_ = !giveUp_;
  qCDebug(lcMain).noquote() << (giveUp_ ? QStringLiteral("reconnect: stopped by the user")
                                        : QStringLiteral("reconnect: giving up"));
  try {
    co_await collaborators_.agent.removeTunnel();
  } catch (const RecoverableFailure& failure) {
    qCDebug(lcMain).noquote() << QStringLiteral("Exception: ") + failure.text();
  }
  if (!self) {
    co_return;
  }
  isReconnecting_ = false;
  updateSystemTray(false);
  emit recoveryEnded(false);
  if (refusal) {
    showDialog(collaborators_.l10n->error(), failureMessage(RunStep::kTunnel, refusal->kind()));
  } else if (recoveryFailed_) {
    showDialog(collaborators_.l10n->error(), collaborators_.l10n->texts().vpnServerNoAnswer());
  }
}

QCoro::Task<bool> VPNMainState::retryTunnel(const DeviceInfo& device) {
  QPointer<VPNMainState> self(this);
  // Not a toggle: a tunnel that is half alive would be taken down by one.
  co_await collaborators_.agent.removeTunnel(true);
  if (!self) {
    co_return false;
  }
  std::optional<ControllerReply> reply;
  try {
    reply =
        co_await connectionController().connectActive(device, *serverInfo_, applicationVersion());
  } catch (const RecoverableFailure& failure) {
    qCDebug(lcMain).noquote() << QStringLiteral("reconnect: the controller: ") + failure.text();
    co_return false;
  }
  if (!self) {
    co_return false;
  }
  const ConnectAnswer answer = ConnectAnswer::read(*reply);
  if (answer.outcome != ConnectAnswer::Outcome::kGranted) {
    qCDebug(lcMain).noquote()
        << QStringLiteral("reconnect: no grant: %1 %2").arg(answer.status).arg(answer.message);
    co_return false;
  }
  if (!co_await collaborators_.agent.modifyTunnel(answer.privateIp, *serverInfo_, tunnelGuard()) ||
      !self || !co_await collaborators_.agent.toggleTunnel() || !self) {
    co_return false;
  }
  try {
    const ControllerReply probe = co_await collaborators_.probe.get(QString());
    co_return probe.status() == 200;
  } catch (const RecoverableFailure& failure) {
    qCDebug(lcMain).noquote() << QStringLiteral("reconnect: the probe: ") + failure.text();
    co_return false;
  }
}

void VPNMainState::showTray(TrayLook look) {
  if (collaborators_.systemTray == nullptr) {
    return;
  }
  const bool off = look == TrayLook::kDisconnected;
  collaborators_.systemTray->SetMenu(
      QStringList{off ? QStringLiteral("Connect") : QStringLiteral("Disconnect"), QString()} +
      kStartMenuTail);
  collaborators_.systemTray->SetIcon(
      look == TrayLook::kConnected      ? QStringLiteral("assets/try_on.ico")
      : look == TrayLook::kReconnecting ? QStringLiteral("assets/try_wait.ico")
                                        : QStringLiteral("assets/try_off.ico"));
}

void VPNMainState::updateSystemTray(bool connected) {
  isConnected_ = connected;
  showTray(connected ? TrayLook::kConnected : TrayLook::kDisconnected);
  isConnecting_ = false;
  emit stateChanged();
}

void VPNMainState::markServiceLost() {
  if (isReconnecting_) {
    // The recovery meets the loss in its own calls and ends by it; a pause ends now.
    emit recoveryWake();
    return;
  }
  // A run under way meets the loss in its own calls and ends by it.
  if (isConnected_ && !toggleRunning_) {
    ++tunnelGeneration_;
    updateSystemTray(false);
  }
}

void VPNMainState::changeServer() {
  if (isConnected_ || isConnecting_ || isReconnecting_) {
    showDialog(collaborators_.l10n->alert(), collaborators_.l10n->unableToChangeServer());
    return;
  }
  if (!serverListPage_) {
    qCDebug(lcMain) << "no server list page";
    return;
  }
  LaunchFlow(runChangeServer(), QStringLiteral("changeServer"), {});
}

std::optional<UserSettings::RememberedServer> VPNMainState::rememberedServer() const {
  return collaborators_.settings ? collaborators_.settings->lastServer() : std::nullopt;
}

QCoro::Task<> VPNMainState::runChangeServer() {
  QPointer<VPNMainState> self(this);
  // The page starts from the current server and closes itself through the navigator.
  const QVariant result = co_await navigator_.push(serverListPage_(serverInfo_));
  if (self && result.canConvert<Server>()) {
    const Server picked = result.value<Server>();
    setServerInfo(picked);
    if (collaborators_.settings != nullptr) {
      collaborators_.settings->rememberServer(
          {picked.idx(), picked.serverName(), picked.publicIp()});
    }
  }
}

void VPNMainState::showDialog(const QString& title, const QString& message, bool isExit) {
  if (holdDialogs_ && !isExit) {
    heldDialogs_.append(DialogEntry(title, message, isExit));
    return;
  }
  // While the window is hidden a failure is told by a notification instead, where there is one.
  if (!isExit && collaborators_.tellElsewhere && collaborators_.tellElsewhere(title, message)) {
    qCDebug(lcMain).noquote() << QStringLiteral("told by a notification: ") + message;
    return;
  }
  dialogs_.append(DialogEntry(title, message, isExit));
  emit dialogsChanged();
}

void VPNMainState::dismissDialog() {
  if (!dialogs_.isEmpty()) {
    dialogs_.removeLast();
    emit dialogsChanged();
  }
}

void VPNMainState::pressDialogButton() {
  if (dialogs_.isEmpty()) {
    return;
  }
  if (dialogs_.last().toMap().value(QStringLiteral("isExit")).toBool()) {
    // The program ends through its normal shutdown, which takes the tunnel down.
    if (collaborators_.appWindow != nullptr) {
      collaborators_.appWindow->close();
    }
    return;
  }
  dismissDialog();
}

}  // namespace app
