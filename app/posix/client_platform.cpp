/*
 * Supplies the Linux client's platform name and its version path.
 */
#include "app/client_platform.h"

namespace app {

ClientPlatform ThisPlatform() {
  return {"LINUX", "agents/version/linux"};
}

}  // namespace app
