#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace agent::win32 {

// Protects bytes with the data-protection API for the current user (no extra entropy, no
// prompt): only this user on this machine can unprotect them.
std::optional<std::vector<std::uint8_t>> ProtectForUser(std::span<const std::uint8_t> plain);
// Nothing when the bytes are not protected data of this user.
std::optional<std::vector<std::uint8_t>> UnprotectForUser(
    std::span<const std::uint8_t> protectedBytes);

}  // namespace agent::win32
