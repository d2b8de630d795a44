#include "service/posix/tool_run.h"

#include <cerrno>
#include <cstring>

#include "agent/posix/child_process.h"

namespace service::posix {
namespace {

using agent::posix::UniqueFd;

// The start of the tool's answer, cut to one line for the journal.
std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  for (char& c : text) {
    if (c == '\n') {
      c = ' ';
    }
  }
  return text;
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& argv, const std::string& input) {
  // The input and the tool's answer go through memory files rather than pipes: nothing can fill
  // up or break while the tool runs, and nft reads "-" as /dev/stdin, which a memory file opens
  // as.
  const UniqueFd in = agent::posix::MemoryFile("tarvoneth-tool-input");
  const UniqueFd out = agent::posix::MemoryFile("tarvoneth-tool-output");
  if (argv.empty() || !in || !out || !agent::posix::WriteFromStart(in.get(), input)) {
    return {false, false, std::string("cannot hand the input over: ") + std::strerror(errno)};
  }
  // The tools finish in milliseconds; the loop waits for them as for a system call. They get
  // an empty environment and are never looked up on a PATH.
  agent::posix::ChildOptions options;
  options.input = in.get();
  options.output = out.get();
  options.error = out.get();
  options.environment.emplace();
  const agent::posix::ChildExit exit = agent::posix::RunChild(argv, options);
  if (!exit.started()) {
    return {false, false, "cannot run " + argv[0] + ": " + std::strerror(exit.startError)};
  }
  return {true, exit.succeeded(), OneLine(agent::posix::ReadFromStart(out.get(), 512))};
}

}  // namespace service::posix
