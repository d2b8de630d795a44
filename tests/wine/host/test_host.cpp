// The host as the product runs it, over the test engine: the product's entry steps, main
// window, resources and export, the registry key store and the service control manager. The
// engine library for Windows is not built here; this program stands where ostrevan.exe will.
#include <windows.h>

#include <array>
#include <iostream>

#include "agent/device_identity.h"
#include "agent/executable_directory.h"
#include "agent/key_store.h"
#include "agent/service_manager.h"
#include "agent/win32/loop_state_waiter.h"
#include "host/test_embedder.h"
#include "host/win32/host_main.h"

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
  const auto debugger = agent::CreateDebugOutput();
  agent::Diagnostics out(std::cout, *debugger);
  const auto store = agent::CreateUserKeyStore();
  const auto services = agent::CreateSystemServiceManager();
  const std::filesystem::path program = agent::ExecutableDirectory();
  agent::DeviceIdentity identity(*store, program, out);
  agent::win32::LoopStateWaiter waiter;
  agent::AgentContext context{out, identity, *services, waiter, agent::TunnelSettings{program, {}}};
  return host::win32::RunHost(embedder, context, kPlugins);
}
