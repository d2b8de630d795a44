// The host as ostrevan.exe runs it, over the test engine instead of Qt's: the product's entry
// steps, main window, resources and export, and its agent (the registry key store and the
// service control manager), for the tests of the host as a process.
#include <windows.h>

#include <array>

#include "host/test_embedder.h"
#include "host/win32/host_main.h"
#include "host/win32/product_agent.h"

namespace {

void RegisterNothing(engine::PluginRegistrar&) {}

constexpr std::array<host::NativePlugin, 3> kPlugins{{
    {"window_frame", &RegisterNothing},
    {"tray_icon", &RegisterNothing},
    {"url_launcher", &RegisterNothing},
}};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wine_test::TestEmbedder embedder;
  host::win32::ProductAgent agent;
  return host::win32::RunHost(embedder, agent.context(), kPlugins);
}
