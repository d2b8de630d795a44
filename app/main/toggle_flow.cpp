#include "app/main/toggle_flow.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <utility>

#include "app/connect_answer.h"
#include "app/main/main_log.h"

namespace app {

ToggleFlow::ToggleFlow(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {}

QCoro::Task<std::optional<DeviceInfo>> ToggleFlow::identifyDevice(bool disconnecting) {
  QPointer<ToggleFlow> self(this);
  DeviceInfo device;
  try {
    device = co_await parts_.agent.getClientInfo();
  } catch (const RecoverableFailure& failure) {
    // Before the run shows anything; the user still learns that it did not start.
    qCDebug(lcMain).noquote() << QStringLiteral("Exception: ") + failure.text();
    if (self) {
      parts_.dialogs->show(parts_.l10n->error(),
                           FailureMessage(parts_.l10n->texts(),
                                          disconnecting ? RunStep::kDisconnect : RunStep::kIdentity,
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

QCoro::Task<bool> ToggleFlow::connect(DeviceInfo device, Server server) {
  QPointer<ToggleFlow> self(this);
  const Localization& l10n = *parts_.l10n;
  std::optional<RecoverableFailure> failure;
  try {
    // Looked up once for the whole connection: a reconnect then reaches the controller without
    // a name lookup, which the traffic block would stop outside the tunnel.
    controllerAddress_ = co_await parts_.controller.resolve();
  } catch (const RecoverableFailure& caught) {
    failure = caught;
  }
  if (!self) {
    co_return false;
  }
  if (failure) {
    co_return co_await recoverFromFailure(*failure, RunStep::kController, false, false);
  }
  const TunnelRun run = tunnelRun();
  const TunnelRun::Outcome outcome = co_await run.run(device, server);
  if (!self) {
    co_return outcome.tunnelStarted;
  }
  using Result = TunnelRun::Outcome::Result;
  switch (outcome.result) {
    case Result::kUp:
      co_return true;
    case Result::kServerError:
      parts_.dialogs->show(QString::number(outcome.answer.status), outcome.answer.reasonPhrase);
      co_return false;
    case Result::kRefused:
      parts_.dialogs->show(l10n.error(), outcome.answer.message);
      co_return false;
    case Result::kNotWritten:
      parts_.dialogs->show(l10n.error(), l10n.canNotConnectToServer());
      co_return false;
    case Result::kNotStarted:
      parts_.dialogs->show(l10n.error(), l10n.texts().tunnelNotStarted());
      co_return false;
    case Result::kProbeFailed:
      break;
    case Result::kFailed: {
      const RunStep step = outcome.step == TunnelRun::Step::kController ? RunStep::kController
                           : outcome.step == TunnelRun::Step::kTunnel   ? RunStep::kTunnel
                                                                        : RunStep::kProbe;
      co_return co_await recoverFromFailure(*outcome.failure, step, false, outcome.tunnelStarted);
    }
  }
  // The tunnel does not work: take it down rather than leave traffic in it.
  retryableFailure_ = true;
  bool stillUp = true;
  try {
    stillUp = co_await parts_.agent.toggleTunnel();
  } catch (const RecoverableFailure& caught) {
    failure = caught;
  }
  if (!self) {
    co_return stillUp;
  }
  if (failure) {
    co_return co_await recoverFromFailure(*failure, RunStep::kProbe, false, true);
  }
  parts_.dialogs->show(l10n.error(), l10n.failCheckConnection());
  co_return stillUp;
}

QCoro::Task<bool> ToggleFlow::disconnect() {
  QPointer<ToggleFlow> self(this);
  std::optional<RecoverableFailure> failure;
  try {
    // A tunnel still up after the toggle is believed as it is: the screen stays connected.
    co_return co_await parts_.agent.toggleTunnel();
  } catch (const RecoverableFailure& caught) {
    failure = caught;
  }
  if (!self) {
    co_return true;
  }
  co_return co_await recoverFromFailure(*failure, RunStep::kDisconnect, true, true);
}

QCoro::Task<bool> ToggleFlow::recoverFromFailure(RecoverableFailure failure, RunStep step,
                                                 bool result, bool takeDown) {
  QPointer<ToggleFlow> self(this);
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
    case RecoverableFailure::Kind::kAuthorityUnavailable:
      // Nothing was done, and a moment later the check may answer: a connect on start hands it
      // to the reconnect's tries.
      qCDebug(lcMain).noquote() << QStringLiteral("service Exception ") + failure.text();
      takeDown = false;
      retryableFailure_ = !wasConnected;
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
      up = co_await parts_.agent.toggleTunnel();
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
    if (failure.kind() == RecoverableFailure::Kind::kServiceUnavailable) {
      emit toldServiceAway();
    }
    parts_.dialogs->show(parts_.l10n->error(),
                         FailureMessage(parts_.l10n->texts(), step, failure.kind()));
  }
  co_return result;
}

TunnelRun ToggleFlow::tunnelRun() const {
  const ControllerClient controller =
      controllerAddress_ ? parts_.controller.pinnedTo(*controllerAddress_) : parts_.controller;
  const UserSettings* settings = parts_.settings;
  const TunnelGuard guard{controller.pinnedAddress(),
                          settings == nullptr || settings->blockWhenDropped(),
                          settings != nullptr && settings->allowLocalNetwork()};
  return TunnelRun(parts_.agent, controller, parts_.probe, guard,
                   parts_.applicationVersion ? parts_.applicationVersion() : QString());
}

}  // namespace app
