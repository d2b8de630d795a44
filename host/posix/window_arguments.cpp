/*
 * Both entry points feed the same judgement, Answer: once before Qt starts and once after Qt has
 * taken its own options. The early pass judges only a command line made up wholly of the window's
 * own arguments; anything else is left for the later pass, so a mistyped argument is judged there.
 */
#include "host/posix/window_arguments.h"

#include <cstdio>
#include <string>
#include <vector>

#include "agent/posix/command_line.h"
#include "engine/qt/version_reader.h"

namespace host {
namespace {

constexpr const char* kUsage =
    "usage: tarvoneth [--hidden] [Qt options]\n"
    "       tarvoneth --help | --version\n"
    "The Tarvoneth VPN window: the connection's state, a power button and the servers.\n"
    "  --hidden   start in the system tray (when the desktop has one)\n"
    "  --help     print this text\n"
    "  --version  print the version\n"
    "Qt's options, such as -platform wayland or -display :0, are taken as Qt takes them.\n"
    "See tarvoneth(1).\n";

// No value means the window is to run; otherwise the verdict is printed and its status returned.
std::optional<int> Answer(const std::vector<std::string>& arguments) {
  const std::string version = engine::qt::ApplicationVersion().toStdString();
  const agent::posix::CommandLineSyntax syntax{"tarvoneth", version, kUsage, {"--hidden"}};
  const auto verdict = agent::posix::JudgeCommandLine(syntax, arguments);
  if (verdict.run) {
    return std::nullopt;
  }
  agent::posix::PrintVerdict(verdict, stdout, stderr);
  return verdict.status;
}

}  // namespace

std::optional<int> AnswerBeforeQt(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // With --hidden -platform wayland the loop stops at -platform and leaves even --hidden to
  // AnswerAfterQt; an empty command line goes straight to Answer.
  for (const std::string& argument : arguments) {
    if (argument != "--help" && argument != "--version" && argument != "--hidden") {
      return std::nullopt;  // perhaps Qt's: Qt takes its own first
    }
  }
  return Answer(arguments);
}

std::optional<int> AnswerAfterQt(const QStringList& arguments) {
  std::vector<std::string> left;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    left.push_back(arguments[i].toStdString());
  }
  return Answer(left);
}

}  // namespace host
