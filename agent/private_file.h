#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace agent {

// Replaces a file that holds a secret with `bytes`. Only the privileged owner can read it: mode
// 0600 on Linux; SYSTEM and Administrators on Windows. The file is complete or unchanged, never
// half written, and never written through a link planted at its name.
bool WritePrivateFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Removes a file; a missing file is not an error.
void RemoveFileIfPresent(const std::filesystem::path& path);

}  // namespace agent
