#pragma once

#include <string>
#include <vector>

#include "agent/debug_output.h"

namespace test_support {

// Keeps every debugger-output message, as the debugger would show them.
class RecordingDebugOutput final : public agent::DebugOutput {
 public:
  void Write(std::wstring_view text) override { messages.emplace_back(text); }

  // All messages joined, for "contains" checks.
  std::wstring Joined() const;
  // How many messages equal `text`.
  int Count(std::wstring_view text) const;

  std::vector<std::wstring> messages;
};

}  // namespace test_support
