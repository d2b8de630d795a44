#pragma once

#include <QObject>
#include <QPointer>

#include "app/desktop/notifier.h"
#include "engine/qt/tray_icon.h"

namespace app {

// Notifications on Windows: balloon messages from the program's notification-area icon, which
// Windows 10 and 11 show as toasts. Without an icon (no notification area yet) a notification is
// dropped with a log line.
class TrayNotifier final : public QObject, public Notifier {
  Q_OBJECT

 public:
  TrayNotifier(engine::qt::TrayIcon* tray, QObject* parent);

  void notify(const QString& summary, const QString& body) override;

 private:
  QPointer<engine::qt::TrayIcon> tray_;
};

}  // namespace app
