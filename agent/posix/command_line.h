#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace agent::posix {

// What a Linux program of the product (the window, the VPN service, the tunnel program) takes
// on its command line, beside --help and --version, which each of them answers.
struct CommandLineSyntax {
  std::string_view program;  // the name in its messages: "tarvonethd"
  std::string_view version;  // the product's version
  std::string_view usage;    // the text --help prints, from its "usage:" line on
  // The arguments the program takes itself, each on its own ("--hidden", "/service"), and
  // whether its run needs one of them.
  std::vector<std::string_view> accepted;
  bool needsArgument = false;
};

// The verdict on the arguments: run (with the accepted ones), or answer and end with a status:
// 0 after --help or --version, 2 for an argument the program does not take (or a missing one).
struct CommandLineVerdict {
  bool run = false;
  int status = 0;
  std::string output;  // for standard output (--help, --version)
  std::string error;   // one line for standard error
};

// Judges `arguments` (the command line without the program's own name). The window passes what
// is left after Qt took its own options.
CommandLineVerdict JudgeCommandLine(const CommandLineSyntax& syntax,
                                    const std::vector<std::string>& arguments);

// Prints the verdict's texts; the caller ends with its status unless it says run.
void PrintVerdict(const CommandLineVerdict& verdict, std::FILE* out, std::FILE* err);

}  // namespace agent::posix
