#include "app/desktop/desktop_platform.h"

#include <QCoreApplication>

#include "app/desktop/desktop_notifications.h"

namespace app {

// Linux: a desktop entry in the autostart folder, the session bus's notification service, and
// the service's firewall table.
DesktopPlatform ThisDesktop(QObject* owner) {
  return {LoginLaunch(LoginLaunch::DefaultEntryFile(), QCoreApplication::applicationFilePath()),
          new DesktopNotifications(QString(), owner), true};
}

}  // namespace app
