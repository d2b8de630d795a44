#include "agent/debug_output.h"

#include <windows.h>

#include <string>

namespace agent {
namespace {

class DebuggerOutput final : public DebugOutput {
 public:
  void Write(std::wstring_view text) override {
    // OutputDebugStringW wants a terminated string; the view may not be one.
    const std::wstring message(text);
    ::OutputDebugStringW(message.c_str());
  }
};

}  // namespace

std::unique_ptr<DebugOutput> CreateDebugOutput() {
  return std::make_unique<DebuggerOutput>();
}

}  // namespace agent
