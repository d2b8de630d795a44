/*
 * Sends notifications over D-Bus without blocking the window. The first notify() opens the
 * connection, which is then kept for later calls. The id in each successful answer is stored and
 * sent with the next call, which is how one notification replaces another.
 */
#include "app/desktop/desktop_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcNotify, "tarvoneth.app.notify")

namespace app {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int kShownForMs = 6000;

}  // namespace

DesktopNotifications::DesktopNotifications(QString busAddress, QObject* parent)
    : QObject(parent), busAddress_(std::move(busAddress)) {}

DesktopNotifications::~DesktopNotifications() {
  // Only a connection opened here by name is closed; the session bus connection is shared by the
  // whole process.
  if (bus_ && !busAddress_.isEmpty()) {
    QDBusConnection::disconnectFromBus(bus_->name());
  }
}

QDBusConnection& DesktopNotifications::bus() {
  if (!bus_) {
    bus_ = std::make_unique<QDBusConnection>(
        busAddress_.isEmpty()
            ? QDBusConnection::sessionBus()
            : QDBusConnection::connectToBus(busAddress_, QStringLiteral("tarvoneth-notify")));
  }
  return *bus_;
}

void DesktopNotifications::notify(const QString& summary, const QString& body) {
  QDBusConnection& connection = bus();
  if (!connection.isConnected()) {
    qCInfo(lcNotify) << "no session bus: notification dropped";
    return;
  }
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
  // The order is that of the service's Notify arguments. An id of 0, held until the first answer,
  // replaces nothing.
  call << QStringLiteral("Tarvoneth VPN") << lastId_ << QStringLiteral("tarvoneth") << summary
       << body << QStringList() << QVariantMap() << kShownForMs;
  // Answered later: the window never waits for the desktop.
  auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(call), this);
  // With `this` as context, the lambda cannot run after the notifier is destroyed.
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError()) {
      qCInfo(lcNotify).noquote() << "notification not shown:" << reply.error().message();
    } else {
      lastId_ = reply.value();
    }
    watcher->deleteLater();
  });
}

}  // namespace app
