#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "app/desktop/notifier.h"

class QDBusConnection;

namespace app {

// Notifications through the desktop's notification service (org.freedesktop.Notifications) on
// the user's session bus. The bus is reached on the first notification, not before; each
// notification replaces the previous one, so they never pile up. Without a bus or a service the
// notification is dropped with a log line.
class DesktopNotifications final : public QObject, public Notifier {
  Q_OBJECT

 public:
  // `busAddress`: a bus to use instead of the session bus (tests); empty for the session bus.
  explicit DesktopNotifications(QString busAddress = {}, QObject* parent = nullptr);
  ~DesktopNotifications() override;

  void notify(const QString& summary, const QString& body) override;

 private:
  QDBusConnection& bus();

  QString busAddress_;
  std::unique_ptr<QDBusConnection> bus_;
  unsigned lastId_ = 0;
};

}  // namespace app
