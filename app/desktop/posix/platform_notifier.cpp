/*
 * Sends notifications through the desktop's service; `owner` becomes the parent, and the tray icon
 * goes unused.
 */
#include "app/desktop/platform_notifier.h"

#include "app/desktop/desktop_notifications.h"

namespace app {

Notifier* CreatePlatformNotifier(engine::qt::TrayIcon*, QObject* owner) {
  return new DesktopNotifications(QString(), owner);
}

}  // namespace app
