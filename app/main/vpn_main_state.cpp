#include "app/main/vpn_main_state.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <nlohmann/json.hpp>

#include "app/connect_answer.h"
#include "app/failures.h"
#include "app/main/flow_launcher.h"
#include "app/model/device_info.h"
#include "app/model/fetch_server.h"

Q_LOGGING_CATEGORY(lcMain, "tarvoneth.app.main")

namespace app {
namespace {

// A text that must hold a JSON object: text that is no JSON is recoverable, anything but an
// object is a shape failure.
nlohmann::json ParseObject(const QString& text, const char* what) {
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(text.toStdString());
  } catch (const nlohmann::json::exception& error) {
    // A syntax error, or a number too large for a double, which the parser reports as out of
    // range.
    throw RecoverableFailure(RecoverableFailure::Kind::kJsonSyntax,
                             QString::fromUtf8(error.what()));
  }
  if (!value.is_object()) {
    throw ShapeFailure(QStringLiteral("%1 is not a JSON object").arg(QLatin1String(what)));
  }
  return value;
}

const QStringList kStartMenuTail = {QStringLiteral("Show"), QStringLiteral("Hide"),
                                    QStringLiteral("Exit")};

}  // namespace

VPNMainState::VPNMainState(Collaborators collaborators, QObject* parent)
    : QObject(parent), collaborators_(std::move(collaborators)) {}

QVariant VPNMainState::serverInfoValue() const {
  return serverInfo_ ? QVariant::fromValue(*serverInfo_) : QVariant();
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
  LaunchFlow(loadServerList(), QStringLiteral("loadServerList"), [this](const QString&) {
    // A list that came in a shape no one can use: the same dialog as an unreachable server.
    showDialog(collaborators_.l10n->error(), collaborators_.l10n->canNotConnectToServer(), true);
  });
}

QCoro::Task<> VPNMainState::loadServerList() {
  QPointer<VPNMainState> self(this);
  std::optional<Server> last;
  try {
    const QString info =
        co_await collaborators_.agent.callForText(QStringLiteral("getLastServerInfo"));
    qCDebug(lcMain).noquote() << QStringLiteral("strInfo: ") + info;
    if (!info.isEmpty()) {
      last = Server::fromJson(ParseObject(info, "the last server"));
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
    }
    Server server = servers[chosen];
    server.setSelected(true);
    serverInfo_ = server;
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
  if (toggleRunning_ || isLoading_) {
    qCDebug(lcMain) << "toggleVPN refused: a run is in progress or nothing is loaded";
    return;
  }
  toggleRunning_ = true;
  LaunchFlow(runToggleVPN(), QStringLiteral("toggleVPN"),
             [this](const QString& failure) { onToggleFailure(failure); });
}

void VPNMainState::onToggleFailure(const QString&) {
  toggleRunning_ = false;
  setConnecting(false);
  showDialog(collaborators_.l10n->error(), collaborators_.l10n->canNotConnectToServer());
}

QCoro::Task<> VPNMainState::runToggleVPN() {
  QPointer<VPNMainState> self(this);
  const bool wasConnected = isConnected_;
  bool result = wasConnected;

  DeviceInfo device;
  try {
    const QString info = co_await collaborators_.agent.callForText(QStringLiteral("getClientInfo"));
    device = DeviceInfo::fromJson(ParseObject(info, "the client info"));
  } catch (const RecoverableFailure& failure) {
    // Before the run shows anything: it ends quietly.
    qCDebug(lcMain).noquote() << QStringLiteral("Exception: ") + failure.text();
    if (self) {
      toggleRunning_ = false;
    }
    co_return;
  }
  if (!self) {
    co_return;
  }
  qCDebug(lcMain).noquote() << QStringLiteral("device id : ") + device.deviceId;
  qCDebug(lcMain).noquote() << QStringLiteral("public_key : ") + device.publicKey;
  // qGuiApp casts whatever application there is; without a GUI one (the tests' core
  // application) that cast is undefined, so ask for the type first.
  const auto* guiApp = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  qCDebug(lcMain).noquote() << QStringLiteral("devicePixelRatio ") +
                                   QString::number(guiApp ? guiApp->devicePixelRatio() : 1.0);
  setConnecting(true);

  const Localization& l10n = *collaborators_.l10n;
  bool tunnelStartedHere = false;
  std::optional<RecoverableFailure::Kind> failureKind;
  QString failureText;
  try {
    const QString version =
        collaborators_.applicationVersion ? collaborators_.applicationVersion() : QString();
    if (wasConnected) {
      result = co_await collaborators_.agent.callForInt(QStringLiteral("toggleTunnel")) > 0;
    } else {
      const ControllerReply reply =
          co_await collaborators_.controller.connectActive(device, *serverInfo_, version);
      if (!self) {
        co_return;
      }
      if (reply.status() == 200) {
        // Logged before it is decoded, so an answer that is no JSON is in the log too.
        qCDebug(lcMain).noquote() << QStringLiteral("jsonResPonse : ") + reply.text();
      } else {
        setConnecting(false);
      }
      const ConnectAnswer answer = ConnectAnswer::read(reply);
      switch (answer.outcome) {
        case ConnectAnswer::Outcome::kServerError:
          showDialog(QString::number(answer.status), answer.reasonPhrase);
          break;
        case ConnectAnswer::Outcome::kRefused:
          showDialog(l10n.error(), answer.message);
          break;
        case ConnectAnswer::Outcome::kGranted: {
          const engine::EncodableMap grant{
              {"private_ip", answer.privateIp.toStdString()},
              {"server_info", serverInfo_->toJson().dump()},
          };
          const int written =
              co_await collaborators_.agent.callForInt(QStringLiteral("modifyTunnel"), grant);
          if (!self) {
            co_return;
          }
          if (written <= 0) {
            // No configuration was written: starting the tunnel would run a stale one.
            qCDebug(lcMain) << "modifyTunnel wrote no configuration";
            showDialog(l10n.error(), l10n.canNotConnectToServer());
            break;
          }
          result = co_await collaborators_.agent.callForInt(QStringLiteral("toggleTunnel")) > 0;
          tunnelStartedHere = result;
          qCDebug(lcMain).noquote()
              << QStringLiteral("tunnel conn result : ") +
                     (result ? QStringLiteral("true") : QStringLiteral("false"));
          if (result) {
            const ControllerReply probe = co_await collaborators_.probe.get(QString());
            if (!self) {
              co_return;
            }
            if (probe.status() != 200) {
              // The tunnel does not work: take it down rather than leave traffic in it.
              result = co_await collaborators_.agent.callForInt(QStringLiteral("toggleTunnel")) > 0;
              tunnelStartedHere = result;
              showDialog(l10n.error(), l10n.failCheckConnection());
            }
          }
          break;
        }
      }
    }
  } catch (const RecoverableFailure& failure) {
    failureKind = failure.kind();
    failureText = failure.text();
  }
  if (!self) {
    co_return;
  }
  if (failureKind) {
    switch (*failureKind) {
      case RecoverableFailure::Kind::kAgentError:
        qCDebug(lcMain).noquote() << QStringLiteral("platform Exception ") + failureText;
        break;
      case RecoverableFailure::Kind::kTimeout:
        qCDebug(lcMain).noquote() << QStringLiteral("Timeout Exception ") + failureText;
        result = false;
        break;
      default:
        qCDebug(lcMain) << "Exception";
        result = false;
        break;
    }
    // Take down only what this run brought up (or, for a disconnect, try once more); a run that
    // failed before its own "toggleTunnel" never starts a tunnel.
    const bool toggleAgain = *failureKind != RecoverableFailure::Kind::kAgentError &&
                             (wasConnected || tunnelStartedHere);
    if (toggleAgain) {
      std::optional<int> reply;
      try {
        reply = co_await collaborators_.agent.callForInt(QStringLiteral("toggleTunnel"));
      } catch (const RecoverableFailure& again) {
        qCDebug(lcMain).noquote() << QStringLiteral("Exception: ") + again.text();
      }
      if (!self) {
        co_return;
      }
      result = reply ? *reply > 0 : wasConnected;
    }
  }
  if (self) {
    updateSystemTray(result);
    toggleRunning_ = false;
  }
}

void VPNMainState::updateSystemTray(bool connected) {
  isConnected_ = connected;
  if (collaborators_.systemTray != nullptr) {
    collaborators_.systemTray->SetMenu(
        QStringList{connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"),
                    QString()} +
        kStartMenuTail);
    collaborators_.systemTray->SetIcon(connected ? QStringLiteral("assets/try_on.ico")
                                                 : QStringLiteral("assets/try_off.ico"));
  }
  isConnecting_ = false;
  emit stateChanged();
}

void VPNMainState::changeServer() {
  if (isConnected_ || isConnecting_) {
    showDialog(collaborators_.l10n->alert(), collaborators_.l10n->unableToChangeServer());
    return;
  }
  if (serverListPage_.isEmpty()) {
    qCDebug(lcMain) << "no server list page";
    return;
  }
  LaunchFlow(runChangeServer(), QStringLiteral("changeServer"), {});
}

QCoro::Task<> VPNMainState::runChangeServer() {
  QPointer<VPNMainState> self(this);
  // The page starts from the current server and closes itself through the navigator.
  QVariantMap properties{{QStringLiteral("navigator"), QVariant::fromValue<QObject*>(&navigator_)}};
  if (serverInfo_) {
    properties.insert(QStringLiteral("initialServer"), QVariant::fromValue(*serverInfo_));
  }
  if (serverListProperties_) {
    properties.insert(serverListProperties_(serverInfo_));
  }
  const QVariant result = co_await navigator_.push(serverListPage_, properties);
  if (self && result.canConvert<Server>()) {
    setServerInfo(result.value<Server>());
  }
}

void VPNMainState::showDialog(const QString& title, const QString& message, bool isExit) {
  dialogs_.append(QVariantMap{{QStringLiteral("title"), title},
                              {QStringLiteral("message"), message},
                              {QStringLiteral("isExit"), isExit}});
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
