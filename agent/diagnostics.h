#pragma once

#include <ostream>
#include <string_view>

#include "agent/debug_output.h"

namespace agent {

// The agent's two diagnostic sinks: narrow lines on standard output and wide texts on the
// debugger output. Tests pass a string stream and a recording debug output.
class Diagnostics {
 public:
  Diagnostics(std::ostream& console, DebugOutput& debugger)
      : console_(console), debugger_(debugger) {}

  // One line on standard output; the line break is added here.
  void Line(std::string_view text);
  // One debugger-output message, exactly as given.
  void Debug(std::wstring_view text) { debugger_.Write(text); }

  std::ostream& console() { return console_; }

 private:
  std::ostream& console_;
  DebugOutput& debugger_;
};

}  // namespace agent
