/*
 * Joins the recorded messages in the order written, and counts exact matches only, not messages
 * that merely contain the text.
 */
#include "support/recording_debug_output.h"

#include <algorithm>

namespace test_support {

std::wstring RecordingDebugOutput::Joined() const {
  std::wstring all;
  for (const auto& message : messages) {
    all += message;
  }
  return all;
}

int RecordingDebugOutput::Count(std::wstring_view text) const {
  return static_cast<int>(std::count(messages.begin(), messages.end(), text));
}

}  // namespace test_support
