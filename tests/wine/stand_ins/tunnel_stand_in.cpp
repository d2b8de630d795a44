// tunnel.dll for the Wine tests, in place of WireGuard's embeddable tunnel library, which cannot
// run here: its two exports, each recording what it is given (stand_ins/record.h).
//
// WireGuardGenerateKeypair hands out the two X25519 pairs of RFC 7748, section 6.1, in turn:
// known keys, so that tests can check what is stored and sent.
//
// WireGuardTunnelService checks what the library itself requires of its host before it runs a
// tunnel, and fails as the library fails when one does not hold: the configuration's path is
// full, its file name is a tunnel name followed by ".conf", and the file holds a configuration
// in an encoding the library reads (UTF-8, or UTF-16 without a byte-order mark). It then runs as
// the process's one service and reports running until it is asked to stop, as the library does
// once its tunnel is up.
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "agent/wide_text.h"
#include "stand_ins/record.h"

namespace {

using Key = std::array<std::uint8_t, 32>;

struct KeyPair {
  Key publicKey;
  Key privateKey;
};

constexpr std::array<KeyPair, 2> kPairs{{
    {{0x85, 0x20, 0xf0, 0x09, 0x89, 0x30, 0xa7, 0x54, 0x74, 0x8b, 0x7d,
      0xdc, 0xb4, 0x3e, 0xf7, 0x5a, 0x0d, 0xbf, 0x3a, 0x0d, 0x26, 0x38,
      0x1a, 0xf4, 0xeb, 0xa4, 0xa9, 0x8e, 0xaa, 0x9b, 0x4e, 0x6a},
     {0x77, 0x07, 0x6d, 0x0a, 0x73, 0x18, 0xa5, 0x7d, 0x3c, 0x16, 0xc1,
      0x72, 0x51, 0xb2, 0x66, 0x45, 0xdf, 0x4c, 0x2f, 0x87, 0xeb, 0xc0,
      0x99, 0x2a, 0xb1, 0x77, 0xfb, 0xa5, 0x1d, 0xb9, 0x2c, 0x2a}},
    {{0xde, 0x9e, 0xdb, 0x7d, 0x7b, 0x7d, 0xc1, 0xb4, 0xd3, 0x5b, 0x61,
      0xc2, 0xec, 0xe4, 0x35, 0x37, 0x3f, 0x83, 0x43, 0xc8, 0x5b, 0x78,
      0x67, 0x4d, 0xad, 0xfc, 0x7e, 0x14, 0x6f, 0x88, 0x2b, 0x4f},
     {0x5d, 0xab, 0x08, 0x7e, 0x62, 0x4a, 0x8a, 0x4b, 0x79, 0xe1, 0x7f,
      0x8b, 0x83, 0x80, 0x0e, 0xe6, 0x6f, 0x3b, 0xb1, 0x29, 0x26, 0x18,
      0xb6, 0xfd, 0x1c, 0x2f, 0x8b, 0x27, 0xff, 0x88, 0xe0, 0xeb}},
}};

unsigned calls = 0;

// The library's rule for a tunnel name, which it takes from the file name.
bool IsTunnelName(const std::wstring& name) {
  static const std::wregex kName(L"[a-zA-Z0-9_=+.-]{1,32}");
  return std::regex_match(name, kName) && name.front() != L'.' && name.back() != L'.';
}

// The configuration's text as the library reads it: UTF-8 first, else UTF-16 little-endian
// without a byte-order mark. Empty when neither gives a configuration.
std::wstring ConfigurationText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  const std::string utf8(bytes.begin(), bytes.end());
  if (utf8.starts_with("[Interface]")) {
    return agent::Widen(utf8);
  }
  if (bytes.size() % 2 == 0) {
    const std::wstring utf16 = agent::DecodeUtf16Le(bytes);
    if (utf16.size() * 2 == bytes.size() && utf16.starts_with(L"[Interface]")) {
      return utf16;
    }
  }
  return {};
}

// Why the library would refuse the configuration at `path`, or nothing.
std::wstring RefusalOf(const std::filesystem::path& path) {
  if (!path.is_absolute()) {
    return L"the configuration's path is not full";
  }
  const std::wstring name = path.filename().wstring();
  if (!name.ends_with(L".conf") || !IsTunnelName(name.substr(0, name.size() - 5))) {
    return L"the configuration's file name is not a tunnel name with .conf";
  }
  const std::wstring text = ConfigurationText(path);
  if (text.empty() || text.find(L"\n[Peer]\n") == std::wstring::npos) {
    return L"the configuration cannot be read";
  }
  return {};
}

SERVICE_STATUS_HANDLE statusHandle = nullptr;
HANDLE stopEvent = nullptr;
std::filesystem::path configuration;
bool refused = false;

void Report(DWORD state, DWORD exitCode = NO_ERROR) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  status.dwWin32ExitCode = exitCode;
  status.dwWaitHint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : 3000;
  ::SetServiceStatus(statusHandle, &status);
}

DWORD WINAPI Control(DWORD control, DWORD, LPVOID, LPVOID) {
  if (control == SERVICE_CONTROL_STOP) {
    Report(SERVICE_STOP_PENDING);
    ::SetEvent(stopEvent);
    return NO_ERROR;
  }
  return control == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
}

void WINAPI ServiceMain(DWORD, LPWSTR* arguments) {
  statusHandle = ::RegisterServiceCtrlHandlerExW(arguments[0], &Control, nullptr);
  if (statusHandle == nullptr) {
    return;
  }
  const std::wstring refusal = RefusalOf(configuration);
  if (!refusal.empty()) {
    wine_test::RecordLine(L"tunnel_service", L"refused: " + refusal);
    refused = true;
    Report(SERVICE_STOPPED, ERROR_BAD_CONFIGURATION);
    return;
  }
  stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  wine_test::RecordLine(L"tunnel_service", L"running");
  Report(SERVICE_RUNNING);
  ::WaitForSingleObject(stopEvent, INFINITE);
  ::Sleep(wine_test::StopDelay());  // stop pending meanwhile, as a tunnel taken down
  wine_test::RecordLine(L"tunnel_service", L"stopped");
  Report(SERVICE_STOPPED);
}

}  // namespace

extern "C" void WireGuardGenerateKeypair(std::uint8_t publicKey[32], std::uint8_t privateKey[32]) {
  wine_test::RecordLine(L"key_pairs", L"pair");
  const KeyPair& pair = kPairs[calls++ % kPairs.size()];
  std::memcpy(publicKey, pair.publicKey.data(), pair.publicKey.size());
  std::memcpy(privateKey, pair.privateKey.data(), pair.privateKey.size());
}

extern "C" bool WireGuardTunnelService(const wchar_t* configFile) {
  configuration = configFile;
  wine_test::RecordLine(L"tunnel_service", L"command line: " + std::wstring(::GetCommandLineW()));
  wine_test::RecordLine(L"tunnel_service", L"configuration: " + std::wstring(configFile));
  // The library's service is the process's one service: the name in the table is not matched
  // against the registered one.
  wchar_t name[] = L"WireGuardTunnel";
  const SERVICE_TABLE_ENTRYW table[] = {{name, &ServiceMain}, {nullptr, nullptr}};
  if (!::StartServiceCtrlDispatcherW(table)) {
    wine_test::RecordLine(L"tunnel_service", L"refused: not started as a service");
    return false;
  }
  return !refused;
}

extern "C" int TarvonethTestStandIn() {
  return 1;
}
