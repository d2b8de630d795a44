#include "app/main/vpn_main_state.h"

#include <QCoroSignal>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTimer>
#include <utility>

#include "app/failures.h"
#include "app/main/failure_message.h"
#include "app/main/flow_launcher.h"
#include "app/main/main_log.h"
#include "app/main/server_choice.h"
#include "app/model/device_info.h"
#include "contract/agent_contract.h"

namespace app {
namespace {

namespace tunnel_state = contract::agent_channel::tunnel_state;

const QStringList kStartMenuTail = {QStringLiteral("Show"), QStringLiteral("Hide"),
                                    QStringLiteral("Exit")};

}  // namespace

VPNMainState::VPNMainState(Collaborators collaborators, QObject* parent)
    : QObject(parent),
      collaborators_(std::move(collaborators)),
      recovery_(collaborators_.agent, collaborators_.recovery),
      presence_(collaborators_.agent),
      flow_({collaborators_.agent, collaborators_.controller, collaborators_.probe,
             collaborators_.applicationVersion, collaborators_.settings, collaborators_.l10n,
             &dialogs_}) {
  dialogs_.setTellElsewhere(collaborators_.tellElsewhere);
  connect(&flow_, &ToggleFlow::toldServiceAway, this, [this] { serviceAwayTold_ = true; });
  connect(&presence_, &TunnelWatch::changed, this, &VPNMainState::onPresence);
  connect(&dialogs_, &DialogStack::changed, this, &VPNMainState::dialogsChanged);
  connect(&recovery_, &TunnelRecovery::lost, this, &VPNMainState::onTunnelLost);
  serviceAwayTimer_.setSingleShot(true);
  connect(&serviceAwayTimer_, &QTimer::timeout, this, [this] {
    if (recovery_.serviceAway() && phase_ != ConnectionPhase::kReconnecting) {
      tellServiceNotRunning();
    }
  });
  // However the program ends (a signal, the session's end), quitting is not losing the tunnel.
  if (QCoreApplication::instance() != nullptr) {
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &VPNMainState::quit);
  }
  if (collaborators_.appWindow != nullptr) {
    connect(collaborators_.appWindow, &AppWindow::closing, this, &VPNMainState::quit);
  }
}

void VPNMainState::setServerInfo(const Server& server) {
  serverInfo_ = server;
  emit stateChanged();
}

bool VPNMainState::apply(ConnectionEvent event) {
  const std::optional<Transition> next = NextPhase(phase_, event);
  if (!next) {
    return false;
  }
  const ConnectionPhase from = std::exchange(phase_, next->to);
  qCDebug(lcMain).noquote() << QStringLiteral("phase: %1 -> %2 (%3)")
                                   .arg(PhaseName(from), PhaseName(phase_), EventName(event));
  showTray(next->tray);
  followPresence();
  if (from != phase_) {
    emit phaseChanged(from, phase_);
  }
  emit stateChanged();
  return true;
}

void VPNMainState::followPresence() {
  const bool holdsNone =
      phase_ == ConnectionPhase::kDisconnected || phase_ == ConnectionPhase::kElsewhere;
  if (!holdsNone || !serviceSeen_ || recovery_.serviceAway()) {
    presence_.stop();
  } else if (!presence_.watching()) {
    presence_.start(phase_ == ConnectionPhase::kElsewhere ? tunnel_state::kUp
                                                          : tunnel_state::kDown);
  }
}

void VPNMainState::onPresence(int state) {
  if (state == tunnel_state::kDown) {
    apply(ConnectionEvent::kNoTunnel);
  } else if (!ownsTunnel_) {
    apply(ConnectionEvent::kTunnelElsewhere);
  } else if (apply(ConnectionEvent::kTunnelMine)) {
    // Left up by a take-down that failed: followed like any tunnel of this window's (a lost one
    // is brought back, or given up and taken down).
    qCDebug(lcMain) << "this window's tunnel is up";
    recovery_.follow();
  }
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
  // server out of reach), the reconnect takes over as for a tunnel that died, and the try's
  // failure is not told; any other failure is told like any other connect's.
  if (!self || phase_ != ConnectionPhase::kDisconnected || collaborators_.settings == nullptr ||
      !collaborators_.settings->connectOnStart() || toggleRunning_) {
    co_return;
  }
  qCDebug(lcMain) << "connect on start";
  flow_.clearRetryableFailure();
  dialogs_.hold();
  try {
    co_await toggle(true);
  } catch (const ShapeFailure& failure) {
    onToggleFailure(QString::fromUtf8(failure.what()));
  }
  if (!self) {
    co_return;
  }
  const QList<Dialog> held = dialogs_.release();
  if (phase_ == ConnectionPhase::kReconnecting) {
    co_return;
  }
  for (const Dialog& dialog : held) {
    showDialog(dialog.title, dialog.message);
  }
}

QCoro::Task<> VPNMainState::loadServerList() {
  QPointer<VPNMainState> self(this);
  std::optional<ServerChoice> choice;
  try {
    choice = co_await ServerChoice::load(collaborators_.agent, collaborators_.controller,
                                         rememberedServer());
  } catch (const RecoverableFailure& failure) {
    qCDebug(lcMain).noquote() << QStringLiteral("Exception: ") + failure.text();
  }
  if (!self) {
    co_return;
  }
  if (!choice) {
    showDialog(collaborators_.l10n->error(), collaborators_.l10n->canNotConnectToServer(), true);
    co_return;
  }
  serverInfo_ = choice->servers[choice->chosen];
  serverList_ = std::move(choice->servers);
  apply(ConnectionEvent::kListLoaded);
}

void VPNMainState::toggleVPN() {
  if (phase_ == ConnectionPhase::kElsewhere) {
    // Only the window that brought the tunnel up may change it: no run would get further.
    showDialog(collaborators_.l10n->error(), collaborators_.l10n->texts().tunnelInUse());
    return;
  }
  if (phase_ == ConnectionPhase::kReconnecting) {
    // A press while the tunnel is being brought back gives up and disconnects.
    qCDebug(lcMain) << "reconnect: given up by the user";
    apply(ConnectionEvent::kPress);
    recovery_.stop();
    return;
  }
  if (toggleRunning_ ||
      (phase_ != ConnectionPhase::kDisconnected && phase_ != ConnectionPhase::kConnected)) {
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
  co_await toggle(false);
}

QCoro::Task<> VPNMainState::toggle(bool onStart) {
  QPointer<VPNMainState> self(this);
  toggleRunning_ = true;
  // Whatever ends the run (its end, a shape failure, the state's death), the screen is left
  // usable: no run is marked as going on and nothing is shown as connecting.
  const auto guard = qScopeGuard([self] {
    if (self) {
      self->toggleRunning_ = false;
      self->apply(self->phase_ == ConnectionPhase::kConnecting ? ConnectionEvent::kConnectFailed
                                                               : ConnectionEvent::kStillUp);
    }
  });
  const bool wasConnected = phase_ == ConnectionPhase::kConnected;
  const std::optional<DeviceInfo> device = co_await flow_.identifyDevice(wasConnected);
  if (!self || !device || !apply(ConnectionEvent::kPress)) {
    co_return;
  }
  // A follow of the tunnel before this run ends by itself.
  recovery_.forget();
  if (wasConnected) {
    const bool up = co_await flow_.disconnect();
    if (self && apply(up ? ConnectionEvent::kStillUp : ConnectionEvent::kDown) && up) {
      recovery_.follow();
    }
    co_return;
  }
  const bool up = co_await flow_.connect(*device, *serverInfo_);
  if (!self) {
    co_return;
  }
  if (!up && onStart && flow_.retryableFailure()) {
    qCDebug(lcMain) << "connect on start failed on the way: reconnecting";
    apply(ConnectionEvent::kTunnelLost);
    startReconnect();
    co_return;
  }
  if (apply(up ? ConnectionEvent::kUp : ConnectionEvent::kConnectFailed) && up) {
    recovery_.follow();
  }
}

void VPNMainState::onTunnelLost(int state) {
  if (phase_ != ConnectionPhase::kConnected || toggleRunning_) {
    return;
  }
  qCDebug(lcMain).noquote() << QStringLiteral("tunnel lost (state %1): reconnecting").arg(state);
  apply(ConnectionEvent::kTunnelLost);
  startReconnect();
}

void VPNMainState::startReconnect() {
  LaunchFlow(reconnect(), QStringLiteral("recoverTunnel"),
             [this](const QString& failure) { onToggleFailure(failure); });
}

QCoro::Task<> VPNMainState::reconnect() {
  QPointer<VPNMainState> self(this);
  recoveryFailed_ = false;
  // Asked again once per reconnect: the service may be another one by now.
  device_.reset();
  std::optional<RecoverableFailure> refusal;
  using End = TunnelRecovery::End;
  const End end = co_await recovery_.run([this] { return retryTunnel(); }, &refusal);
  if (!self || end == End::kAbandoned) {
    co_return;
  }
  if (end == End::kRestored) {
    apply(ConnectionEvent::kRecovered);
    emit recoveryEnded(true);
    recovery_.follow();
    co_return;
  }
  recoveryFailed_ = end != End::kStopped;
  apply(ConnectionEvent::kGaveUp);
  emit recoveryEnded(false);
  const Localization& l10n = *collaborators_.l10n;
  if (end == End::kRefused) {
    showDialog(l10n.error(), FailureMessage(l10n.texts(), RunStep::kTunnel, refusal->kind()));
  } else if (end == End::kServiceStayedAway) {
    // The give-up's take-down could not reach the service, whose stop may have kept this
    // window's traffic block for its reconnect: it is let go once the service is back.
    releaseKeptBlock_ = true;
    tellServiceNotRunning();
  } else if (end == End::kTriesRanOut) {
    showDialog(l10n.error(), l10n.texts().vpnServerNoAnswer());
  }
}

QCoro::Task<TunnelRecovery::Try> VPNMainState::retryTunnel() {
  QPointer<VPNMainState> self(this);
  TunnelRecovery::Try tried;
  try {
    if (!device_) {
      device_ = co_await collaborators_.agent.getClientInfo();
    }
    // Not a toggle: a tunnel that is half alive would be taken down by one.
    co_await collaborators_.agent.removeTunnel(true);
  } catch (const RecoverableFailure& failure) {
    tried.failure = failure;
  }
  if (!self || tried.failure) {
    co_return tried;
  }
  const TunnelRun run = flow_.tunnelRun();
  const TunnelRun::Outcome outcome = co_await run.run(*device_, *serverInfo_);
  tried.up = outcome.result == TunnelRun::Outcome::Result::kUp;
  if (outcome.result == TunnelRun::Outcome::Result::kFailed) {
    tried.failure = outcome.failure;
  } else if (!tried.up) {
    qCDebug(lcMain).noquote() << QStringLiteral("reconnect: no tunnel: %1 %2")
                                     .arg(outcome.answer.status)
                                     .arg(outcome.answer.message);
  }
  co_return tried;
}

void VPNMainState::showTray(TrayLook look) {
  if (collaborators_.systemTray == nullptr || look == TrayLook::kKeep) {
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

void VPNMainState::serviceGone() {
  ownsTunnel_ = false;
  presence_.stop();
  recovery_.serviceGone();
  if (phase_ == ConnectionPhase::kQuitting || phase_ == ConnectionPhase::kReconnecting) {
    return;  // a reconnect waits for the service itself
  }
  if (apply(ConnectionEvent::kServiceGone) && phase_ == ConnectionPhase::kReconnecting) {
    qCDebug(lcMain) << "the VPN service went away: reconnecting once it is back";
    startReconnect();
    return;
  }
  if (!serviceSeen_) {
    tellServiceNotRunning();
    return;
  }
  // A restart (an upgrade) is back within the bound and needs no word.
  serviceAwayTimer_.start(collaborators_.recovery.serviceAwayLimit);
}

void VPNMainState::serviceBack() {
  serviceSeen_ = true;
  serviceAwayTold_ = false;
  serviceAwayTimer_.stop();
  recovery_.serviceBack();
  apply(ConnectionEvent::kServiceBack);
  followPresence();
  if (std::exchange(releaseKeptBlock_, false) && phase_ != ConnectionPhase::kQuitting &&
      !toggleRunning_ && !recovery_.running()) {
    qCDebug(lcMain) << "letting go of a traffic block kept for this window";
    LaunchFlow(releaseKeptBlock(), QStringLiteral("releaseKeptBlock"), {});
  }
}

QCoro::Task<> VPNMainState::releaseKeptBlock() {
  try {
    // Refused ("in use") when another window's tunnel is up by now: its block replaced ours.
    co_await collaborators_.agent.removeTunnel();
  } catch (const RecoverableFailure& failure) {
    qCDebug(lcMain).noquote() << QStringLiteral("Exception: ") + failure.text();
  }
}

void VPNMainState::tellServiceNotRunning() {
  if (std::exchange(serviceAwayTold_, true)) {
    return;
  }
  showDialog(collaborators_.l10n->error(), collaborators_.l10n->texts().serviceNotRunning());
}

void VPNMainState::quit() {
  if (phase_ == ConnectionPhase::kQuitting) {
    return;
  }
  apply(ConnectionEvent::kQuit);
  dialogs_.close();
  recovery_.abandon();
  presence_.stop();
  serviceAwayTimer_.stop();
}

void VPNMainState::changeServer() {
  if (!LookOf(phase_) || !LookOf(phase_)->serverChangeable) {
    showDialog(collaborators_.l10n->alert(), collaborators_.l10n->unableToChangeServer());
    return;
  }
  if (!serverListPage_) {
    qCDebug(lcMain) << "no server list page";
    return;
  }
  if (navigator_.depth() > 0) {
    // One page at a time: a second click that reaches the row while the list slides in opens
    // no second list.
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

void VPNMainState::pressDialogButton() {
  const std::optional<Dialog> top = dialogs_.top();
  if (top && top->isExit) {
    // The program ends through its normal shutdown, which takes the tunnel down.
    if (collaborators_.appWindow != nullptr) {
      collaborators_.appWindow->close();
    }
    return;
  }
  dialogs_.dismiss();
}

}  // namespace app
