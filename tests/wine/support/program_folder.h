#pragma once

#include <filesystem>

namespace wine_test {

// The folder of what ships (bin/ of the Windows tree): ostrevan.exe, TRVPNCmd.exe, tunnel.dll.
std::filesystem::path ProductFolder();

// Lays out a program folder as the product has it for a tunnel under Wine: our TRVPNCmd.exe
// beside the test stand-in for WireGuard's tunnel.dll.
void CopyTunnelPrograms(const std::filesystem::path& folder);

// A conn.conf in `folder` as the agent writes it, with a valid configuration.
void WriteTunnelConfiguration(const std::filesystem::path& folder);

}  // namespace wine_test
