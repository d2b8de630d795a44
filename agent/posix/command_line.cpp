#include "agent/posix/command_line.h"

#include <algorithm>

namespace agent::posix {

CommandLineVerdict JudgeCommandLine(const CommandLineSyntax& syntax,
                                    const std::vector<std::string>& arguments) {
  const std::string program(syntax.program);
  // --help and --version win over the program's own arguments; an argument it does not know is
  // refused even beside them, so that a typo never passes unnoticed.
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "--version") {
      continue;
    }
    if (std::find(syntax.accepted.begin(), syntax.accepted.end(), argument) ==
        syntax.accepted.end()) {
      return {false,
              2,
              {},
              program + ": unknown argument '" + argument + "' (see " + program + " --help)\n"};
    }
  }
  for (const std::string& argument : arguments) {
    if (argument == "--help") {
      return {false, 0, std::string(syntax.usage), {}};
    }
    if (argument == "--version") {
      return {false, 0, program + " " + std::string(syntax.version) + "\n", {}};
    }
  }
  if (syntax.needsArgument && arguments.empty()) {
    return {false, 2, {}, program + ": missing argument (see " + program + " --help)\n"};
  }
  return {true, 0, {}, {}};
}

void PrintVerdict(const CommandLineVerdict& verdict, std::FILE* out, std::FILE* err) {
  std::fputs(verdict.output.c_str(), out);
  std::fputs(verdict.error.c_str(), err);
  std::fflush(out);
}

}  // namespace agent::posix
