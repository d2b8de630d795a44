#pragma once

#include <QObject>
#include <optional>

#include "app/desktop/login_launch.h"
#include "app/desktop/notifier.h"

namespace engine::qt {
class TrayIcon;
}

namespace app {

// What the window gets from the desktop it runs on. Each platform folder (app/posix,
// app/win32) defines ThisDesktop, so the composition root needs no platform test.
struct DesktopPlatform {
  // The login entry, where the platform has one (a desktop entry in the user's autostart
  // folder).
  std::optional<LoginLaunch> loginLaunch;
  // The desktop's notifications, owned by the owner given; none where the platform has none.
  Notifier* notifier = nullptr;
  // Whether this platform's VPN service can block traffic while the tunnel is down.
  bool serviceBlocksTraffic = false;
};

DesktopPlatform ThisDesktop(engine::qt::TrayIcon* tray, QObject* owner);

}  // namespace app
