#include "app/desktop/desktop_platform.h"

namespace app {

// Windows: no login entry, notifications or traffic block of the window's own yet.
DesktopPlatform ThisDesktop(QObject*) {
  return {std::nullopt, nullptr, false};
}

}  // namespace app
