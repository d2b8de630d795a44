#include "host/win32/host_main.h"

#include <windows.h>
// After windows.h:
#include <io.h>
#include <objbase.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "host/win32/host_window.h"

namespace host::win32 {
namespace {

void ReopenOnConsole(FILE* stream, int descriptor) {
  FILE* reopened = nullptr;
  if (::freopen_s(&reopened, "CONOUT$", "w", stream) != 0) {
    ::_dup2(::_fileno(stdout), descriptor);
  }
}

// Uses the console of the process that started this one; without one, opens a console only
// for a debugger. Failures are silent: the program runs the same without a console.
void SetUpConsole(engine::Embedder& embedder) {
  if (::AttachConsole(ATTACH_PARENT_PROCESS) || !::IsDebuggerPresent()) {
    return;
  }
  if (!::AllocConsole()) {
    return;
  }
  ReopenOnConsole(stdout, 1);
  ReopenOnConsole(stderr, 2);
  std::ios::sync_with_stdio();
  embedder.ResyncOutputStreams();
}

}  // namespace

int RunHost(engine::Embedder& embedder, agent::AgentContext& agent,
            std::span<const NativePlugin> plugins) {
  SetUpConsole(embedder);
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  EventLoop loop;
  const engine::EngineProject project("data");
  HostWindow window(loop, project, embedder, agent, plugins);
  if (!window.Open(kWindowTitle, {10, 10}, {1280, 720})) {
    const DWORD error = ::GetLastError();
    // Exit status 1 either way; the log tells a second start from a failure.
    agent.out.Line(window.primaryInstance()
                       ? "main window: not made (error " + std::to_string(error) + ")"
                       : std::string("main window: another instance runs, brought forward"));
    return 1;
  }
  window.SetQuitWhenDestroyed(true);
  loop.Run();
  ::CoUninitialize();
  return 0;
}

}  // namespace host::win32
