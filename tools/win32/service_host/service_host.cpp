// TRVPNCmd.exe: the tunnel service's program. Registered as `"<folder>\TRVPNCmd.exe" /service`,
// it loads tunnel.dll from its own folder by full path and hands the library's service entry
// the full path of the conn.conf beside it; the library then runs the service (it connects to
// the service control manager itself) until the service is stopped. Run any other way, it
// prints how it is meant to be run.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <filesystem>

#include "agent/device_platform.h"
#include "agent/executable_directory.h"
#include "agent/tunnel_paths.h"

namespace {

using TunnelServiceFunction = bool (*)(const wchar_t* configFile);

constexpr wchar_t kUsage[] =
    L"TRVPNCmd.exe is the program of the Tarvoneth VPN tunnel service \"TRVPN\".\n"
    L"The VPN client registers and starts it; the service control manager runs it as\n"
    L"  TRVPNCmd.exe /service\n"
    L"and it runs the tunnel of the conn.conf beside it through tunnel.dll.\n";

void Fail(const wchar_t* what, DWORD error) {
  wchar_t line[256];
  std::swprintf(line, 256, L"TRVPNCmd: %ls (error %lu)\n", what, static_cast<unsigned long>(error));
  ::OutputDebugStringW(line);
  std::fputws(line, stderr);
}

int RunService() {
  const std::filesystem::path folder = agent::ExecutableDirectory();
  if (folder.empty()) {
    Fail(L"the program's folder is unknown", ::GetLastError());
    return 1;
  }
  // By full path, never through the search order; the altered search path lets the library
  // find wireguard.dll beside it too. Never freed: it runs until the process ends.
  const std::filesystem::path library = folder / agent::kKeyLibraryFileName;
  const HMODULE module = ::LoadLibraryExW(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    Fail(L"tunnel.dll could not be loaded", ::GetLastError());
    return 1;
  }
  const auto run = reinterpret_cast<TunnelServiceFunction>(
      reinterpret_cast<void*>(::GetProcAddress(module, "WireGuardTunnelService")));
  if (run == nullptr) {
    Fail(L"tunnel.dll has no WireGuardTunnelService", ::GetLastError());
    return 1;
  }
  const std::filesystem::path config = folder / agent::kConfigFileName;
  return run(config.c_str()) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wcscmp(argv[1], L"/service") == 0) {
    return RunService();
  }
  std::fputws(kUsage, stderr);
  return 2;
}
