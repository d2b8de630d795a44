#pragma once

namespace app {

// What the client tells the controller about the platform it runs on: the "os_type" of a connect
// and the path whose answer announces this platform's current release.
struct ClientPlatform {
  const char* osType;
  const char* versionPath;
};

// The platform this build is for; each platform folder defines it.
ClientPlatform ThisPlatform();

}  // namespace app
