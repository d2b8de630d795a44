#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

namespace agent::posix {

// Replaces the file `name` in the folder `directoryFd` with `bytes`: a new file is created
// exclusively with its final `mode` beside the target, written, flushed and renamed over it, and
// removed again on any failure. So no other user can read the content for an instant, a link
// planted at the name is replaced rather than followed, and a failed write leaves the previous
// file as it was.
bool ReplaceFileAtomically(int directoryFd, const std::string& name,
                           std::span<const std::uint8_t> bytes, mode_t mode);

}  // namespace agent::posix
