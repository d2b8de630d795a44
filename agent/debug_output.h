#pragma once

#include <memory>
#include <string_view>

namespace agent {

// The debugger output: one call, one message, passed on exactly as given. On Windows this is
// OutputDebugStringW; on Linux each message goes to standard error on a line of its own.
class DebugOutput {
 public:
  virtual ~DebugOutput() = default;
  virtual void Write(std::wstring_view text) = 0;
};

// The platform's debugger output.
std::unique_ptr<DebugOutput> CreateDebugOutput();

}  // namespace agent
