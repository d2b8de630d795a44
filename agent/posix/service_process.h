#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agent/posix/unique_fd.h"

namespace agent::posix {

// A process as the supervisor remembers it: its id and its start time (in clock ticks since
// boot), so that a recycled id is never mistaken for the service program.
struct ProcessIdentity {
  pid_t pid = 0;
  std::uint64_t startTime = 0;
};

// Starts `argv` detached: in a session of its own, reparented away from the caller, with the
// given environment only, standard input from /dev/null and its output in `outputFile`
// (emptied first). On failure, returns nothing and sets `error` to the errno of the failed step
// (the exec's own, when the program could not be run).
std::optional<ProcessIdentity> SpawnDetached(const std::vector<std::string>& argv,
                                             const std::vector<std::string>& environment,
                                             const std::filesystem::path& outputFile, int& error);

// Whether the process still runs (a zombie has ended).
bool IsRunning(const ProcessIdentity& process);

// The start time of a live process, read from /proc.
std::optional<std::uint64_t> ProcessStartTime(pid_t pid);

// A pidfd of the process (readable once it ends), or none with errno set: ESRCH when it has
// ended, including when its id now names another process (its start time differs).
UniqueFd OpenPidFd(const ProcessIdentity& process);

}  // namespace agent::posix
