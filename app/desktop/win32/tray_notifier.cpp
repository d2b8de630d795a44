/*
 * Turns notifications into tray messages and supplies the factory that hands out this notifier.
 */
#include "app/desktop/win32/tray_notifier.h"

#include <QDebug>

#include "app/desktop/platform_notifier.h"

namespace app {

TrayNotifier::TrayNotifier(engine::qt::TrayIcon* tray, QObject* parent)
    : QObject(parent), tray_(tray) {}

void TrayNotifier::notify(const QString& summary, const QString& body) {
  // tray_ is a QPointer, so it reads as null once the icon has been destroyed.
  if (!tray_ || !tray_->ShowMessage(summary, body)) {
    qDebug().noquote() << QStringLiteral("notification dropped (no tray icon): ") + summary;
  }
}

Notifier* CreatePlatformNotifier(engine::qt::TrayIcon* tray, QObject* owner) {
  return new TrayNotifier(tray, owner);
}

}  // namespace app
