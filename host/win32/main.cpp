// ostrevan.exe: the Windows client. The window is the app on Qt Widgets, linked in, inside the
// Win32 host, which also carries the agent: the user's registry key store, the service control
// manager, and the tunnel's files beside the executable.
#include <windows.h>

#include <QApplication>
#include <array>

#include "engine/qt/app_entry.h"
#include "engine/qt/qt_engine.h"
#include "host/win32/host_main.h"
#include "host/win32/product_agent.h"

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

  host::win32::ProductAgent agent;
  engine::qt::QtEmbedder embedder(agent.programDirectory(), &tarvoneth_app_main);
  return host::win32::RunHost(embedder, agent.context(), kPlugins);
}
