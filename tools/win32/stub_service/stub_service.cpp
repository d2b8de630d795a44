// A stand-in for the tunnel service program. Started by the service control manager, it writes
// its command line to "stub_args" beside itself (UTF-16LE), reports running, and on a stop
// request reports stop pending, then stopped, and ends.
#include <windows.h>

#include <string>

namespace {

SERVICE_STATUS_HANDLE statusHandle = nullptr;
HANDLE stopEvent = nullptr;

void Report(DWORD state) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  // Stop pending asks for 3000 ms of patience; the two settled states need no hint.
  status.dwWaitHint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : 3000;
  ::SetServiceStatus(statusHandle, &status);
}

DWORD WINAPI Control(DWORD control, DWORD, LPVOID, LPVOID) {
  if (control == SERVICE_CONTROL_STOP) {
    // Must precede SetEvent: once woken, ServiceMain could report stopped first, and this would
    // then overwrite it with pending.
    Report(SERVICE_STOP_PENDING);
    ::SetEvent(stopEvent);
    return NO_ERROR;
  }
  return control == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
}

void RecordCommandLine() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A result of MAX_PATH means a truncated path; recording is skipped, but the service still runs.
  if (length == 0 || length >= MAX_PATH) {
    return;
  }
  std::wstring file(path, length);
  // Keeps everything through the last backslash: C:\a\s.exe gives C:\a\stub_args. Without a
  // backslash, npos + 1 wraps to 0, leaving the bare name.
  file = file.substr(0, file.rfind(L'\\') + 1) + L"stub_args";
  const HANDLE out = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    return;
  }
  const std::wstring commandLine = ::GetCommandLineW();
  DWORD written = 0;
  ::WriteFile(out, commandLine.data(), static_cast<DWORD>(commandLine.size() * sizeof(wchar_t)),
              &written, nullptr);
  ::CloseHandle(out);
}

void WINAPI ServiceMain(DWORD, LPWSTR* arguments) {
  statusHandle = ::RegisterServiceCtrlHandlerExW(arguments[0], &Control, nullptr);
  if (statusHandle == nullptr) {
    return;
  }
  RecordCommandLine();
  // Created before running is reported, since Report accepts stops only from that state and
  // Control signals this event. Manual reset keeps it set once signalled.
  stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Report(SERVICE_RUNNING);
  ::WaitForSingleObject(stopEvent, INFINITE);
  Report(SERVICE_STOPPED);
}

}  // namespace

int main() {
  wchar_t name[] = L"TRVPN";
  const SERVICE_TABLE_ENTRYW table[] = {{name, &ServiceMain}, {nullptr, nullptr}};
  // Blocks until the service has stopped; started outside the service control manager, it fails
  // and the exit code is 1.
  return ::StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
