#include "app/desktop/desktop_platform.h"

#include <QCoreApplication>

#include "app/desktop/platform_notifier.h"

namespace app {

// Linux: a desktop entry in the autostart folder, the session bus's notification service, and
// the service's firewall table.
DesktopPlatform ThisDesktop(engine::qt::TrayIcon* tray, QObject* owner) {
  return {LoginLaunch(LoginLaunch::DefaultEntryFile(), QCoreApplication::applicationFilePath()),
          CreatePlatformNotifier(tray, owner), true};
}

}  // namespace app
