#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace agent::posix {

// How a service program started by the supervisor reports its state: the supervisor names a
// status file in this environment variable, and the program replaces the file's content with
// its state number (2 start pending, 4 running, 3 stop pending, as the service manager numbers
// them). Until the program reports, a live service counts as start pending.
inline constexpr const char* kServiceStatusVariable = "TRVPN_SERVICE_STATUS_FILE";

// Where the tunnel service program finds "conn.conf": the client's service puts this variable
// into the supervisor's environment for its programs (the file lives in its runtime folder).
inline constexpr const char* kConfigFileVariable = "TRVPN_CONFIG_FILE";

// For service programs: reports `state`. False when the program was not started by the
// supervisor or the report could not be written.
bool ReportServiceState(std::uint32_t state);

// Writes a state into a status file (atomically, mode 0600).
bool WriteServiceState(const std::filesystem::path& statusFile, std::uint32_t state);
// Reads a status file: the state when it holds one from 1 to 7.
std::optional<std::uint32_t> ReadServiceState(const std::filesystem::path& statusFile);

}  // namespace agent::posix
