/*
 * Gives the Windows client's fixed pair of platform strings.
 */
#include "app/client_platform.h"

namespace app {

ClientPlatform ThisPlatform() {
  return {"WIN", "agents/version/win"};
}

}  // namespace app
