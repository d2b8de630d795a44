// ostrevan.exe: the Windows client. The window is the app on Qt Widgets, linked in, inside the
// Win32 host, which also carries the agent: the user's registry key store, the service control
// manager, and the tunnel's files beside the executable.
#include <windows.h>

#include <QApplication>
#include <array>
#include <iostream>

#include "agent/device_identity.h"
#include "agent/executable_directory.h"
#include "agent/key_store.h"
#include "agent/service_manager.h"
#include "agent/win32/loop_state_waiter.h"
#include "engine/qt/app_entry.h"
#include "engine/qt/qt_engine.h"
#include "host/win32/host_main.h"

namespace {

constexpr std::array<host::NativePlugin, 3> kPlugins{{
    {"window_frame", &engine::qt::RegisterWindowFramePlugin},
    {"tray_icon", &engine::qt::RegisterTrayIconPlugin},
    {"url_launcher", &engine::qt::RegisterUrlLauncherPlugin},
}};

// Whether standard error goes somewhere: a console, or a file or pipe it was redirected to.
bool HasStandardError() {
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  return error != nullptr && error != INVALID_HANDLE_VALUE &&
         ::GetFileType(error) != FILE_TYPE_UNKNOWN;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Qt sends its log to the debugger unless a console window is attached; a program whose
  // standard error was redirected logs there instead, as on Linux.
  if (HasStandardError()) {
    qputenv("QT_FORCE_STDERR_LOGGING", "1");
  }
  // Qt on Windows reads the command line itself; it is not handed on to the app.
  int argc = 1;
  char programName[] = "ostrevan";
  char* argv[] = {programName, nullptr};
  QApplication application(argc, argv);
  // The host's window, not Qt's, ends the program (the host's loop ends when it is destroyed).
  QApplication::setQuitOnLastWindowClosed(false);

  const auto debugger = agent::CreateDebugOutput();
  agent::Diagnostics out(std::cout, *debugger);
  const auto store = agent::CreateUserKeyStore();
  const auto services = agent::CreateSystemServiceManager();
  const std::filesystem::path program = agent::ExecutableDirectory();
  agent::DeviceIdentity identity(*store, program, out);
  agent::win32::LoopStateWaiter waiter;
  agent::AgentContext context{out, identity, *services, waiter, agent::TunnelSettings{program, {}}};

  engine::qt::QtEmbedder embedder(program, &tarvoneth_app_main);
  return host::win32::RunHost(embedder, context, kPlugins);
}
