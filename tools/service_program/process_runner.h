#pragma once

#include <string>
#include <vector>

namespace service_program {

// Runs a program with an argument vector (never through a shell) and the given environment,
// with the default signal mask, and waits for it. Returns its exit status, or -1 when it could
// not be run or was killed.
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment);

}  // namespace service_program
