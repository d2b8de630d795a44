#include "app/desktop/desktop_platform.h"

#include "app/desktop/platform_notifier.h"

namespace app {

// Windows: the tray icon's balloon messages; no login entry (an elevated program would need a
// scheduled task, not the Run key) and no traffic block of the window's own yet.
DesktopPlatform ThisDesktop(engine::qt::TrayIcon* tray, QObject* owner) {
  return {std::nullopt, CreatePlatformNotifier(tray, owner), false};
}

}  // namespace app
