#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace wine_test {

// Catches what the process sends to the debugger output while the object lives. Both kinds of
// debug-print exception are taken: Windows raises the wide one for OutputDebugStringW, Wine
// only the narrow one.
class DebuggerCapture {
 public:
  DebuggerCapture();
  ~DebuggerCapture();
  DebuggerCapture(const DebuggerCapture&) = delete;
  DebuggerCapture& operator=(const DebuggerCapture&) = delete;

  std::vector<std::wstring> messages() const;
  void clear();
  void Add(std::wstring message);

 private:
  mutable std::mutex mutex_;
  std::vector<std::wstring> messages_;
  void* handler_ = nullptr;
};

// Whether this process runs under Wine rather than Windows.
bool RunningUnderWine();

}  // namespace wine_test
