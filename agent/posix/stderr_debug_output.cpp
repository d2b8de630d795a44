#include <iostream>

#include "agent/debug_output.h"
#include "agent/wide_text.h"

namespace agent {
namespace {

// Standard error stands in for the debugger output: a message without its own line break gets
// one, so that each message stays on a line of its own, as a debugger shows it.
class StderrDebugOutput final : public DebugOutput {
 public:
  void Write(std::wstring_view text) override {
    std::cerr << ToUtf8(text);
    if (text.empty() || text.back() != L'\n') {
      std::cerr << '\n';
    }
    std::cerr.flush();
  }
};

}  // namespace

std::unique_ptr<DebugOutput> CreateDebugOutput() {
  return std::make_unique<StderrDebugOutput>();
}

}  // namespace agent
