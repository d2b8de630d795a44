#pragma once

#include <string>
#include <vector>

namespace service::posix {

// What a system tool (nft, ip) did: whether it could be started, whether it exited with 0, and
// the start of what it printed (or why it could not be started), cut to one line for the
// journal.
struct ToolResult {
  bool ran = false;
  bool succeeded = false;
  std::string output;
};

// Runs `argv` (argv[0] a full path; never through a shell) with `input` as its standard input,
// a default signal state and an empty environment, and waits for it. Both of its outputs are
// kept, never passed on to the service's own.
ToolResult RunTool(const std::vector<std::string>& argv, const std::string& input = {});

}  // namespace service::posix
