#pragma once

#include <QObject>

#include "app/desktop/notifier.h"

namespace engine::qt {
class TrayIcon;
}

namespace app {

// The platform's way to tell the user something while the window may be hidden, owned by
// `owner`: the desktop's notification service on Linux, the tray icon's balloon messages on
// Windows. Null where the platform has none.
Notifier* CreatePlatformNotifier(engine::qt::TrayIcon* tray, QObject* owner);

}  // namespace app
