// Prints COUNT key pairs of the tunnel.dll at LIBRARY, one "private public" line each in base64,
// then what its tunnel export answers: key_library_test.py checks them against `wg pubkey`.
//   print_key_pairs.exe LIBRARY COUNT
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "agent/device_platform.h"
#include "agent/wide_text.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: print_key_pairs.exe LIBRARY COUNT\n", stderr);
    return 2;
  }
  void* library = agent::LoadLibraryForProcess(argv[1]);
  const auto generate = reinterpret_cast<agent::GenerateKeypairFunction>(
      agent::FindLibraryExport(library, agent::kGenerateKeypairExport));
  using TunnelServiceFunction = bool (*)(const wchar_t*);
  const auto tunnel = reinterpret_cast<TunnelServiceFunction>(
      agent::FindLibraryExport(library, "WireGuardTunnelService"));
  if (generate == nullptr || tunnel == nullptr) {
    std::fputs("the library or an export is missing\n", stderr);
    return 1;
  }
  const int count = std::stoi(argv[2]);
  for (int i = 0; i < count; ++i) {
    std::array<std::uint8_t, 32> publicKey{};
    std::array<std::uint8_t, 32> privateKey{};
    generate(publicKey.data(), privateKey.data());
    std::printf("%s %s\n", agent::Narrow(agent::EncodeBase64(privateKey)).c_str(),
                agent::Narrow(agent::EncodeBase64(publicKey)).c_str());
  }
  // Not started by the service control manager, as no service is: the answer is the library's
  // own, before any service would be started.
  std::printf("tunnel service: %s\n", tunnel(L"C:\\absent\\conn.conf") ? "ran" : "refused");
  return 0;
}
