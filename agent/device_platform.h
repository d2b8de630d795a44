#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace agent {

// File name of the WireGuard key library, which lies beside the executable.
extern const char* const kKeyLibraryFileName;

// The key library's export: fills a matching Curve25519 pair, public key first.
using GenerateKeypairFunction = void (*)(std::uint8_t publicKey[32], std::uint8_t privateKey[32]);
inline constexpr const char* kGenerateKeypairExport = "WireGuardGenerateKeypair";

// Loads a library by its full path and keeps it loaded for the rest of the process (the key
// library is used again on later calls). Null when it cannot be loaded.
void* LoadLibraryForProcess(const std::filesystem::path& path);
// An export of a loaded library, or null.
void* FindLibraryExport(void* library, const char* name);

// A new random UUID as 36 lower-case characters (8-4-4-4-12); empty if none can be made.
std::string NewUuidText();

// Standard base64 with padding and no line breaks.
std::wstring EncodeBase64(std::span<const std::uint8_t> bytes);

}  // namespace agent
