// The tunnel export of a tunnel.dll that holds no tunnel: TRVPNCmd.exe calls it when the
// service starts, and it says so and fails, so the service never reports a tunnel that runs.
#include <windows.h>

#include <cstdio>

namespace {

constexpr char kMessage[] =
    "TRVPNCmd: this build has no tunnel library: put WireGuard's tunnel.dll and wireguard.dll "
    "beside TRVPNCmd.exe\n";

// The Application event log, where an administrator looks for a service that did not start.
void ReportToEventLog() {
  const HANDLE source = ::RegisterEventSourceA(nullptr, "TRVPN");
  if (source == nullptr) {
    return;
  }
  const char* strings[] = {kMessage};
  ::ReportEventA(source, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 1, 0, strings, nullptr);
  ::DeregisterEventSource(source);
}

}  // namespace

extern "C" bool WireGuardTunnelService(const wchar_t*) {
  ::OutputDebugStringA(kMessage);
  ReportToEventLog();
  std::fputs(kMessage, stderr);
  std::fflush(stderr);
  return false;
}
