#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>

#include "agent/append_only_file.h"
#include "agent/debug_output.h"
#include "agent/wide_format.h"

namespace agent {

// The day's log of the service operations: "YYYY_MM_DD.log" in the given folder (the current
// directory in the product), UTF-16LE, append-only. Messages are written exactly as formatted,
// with no time stamp and no line break added, and cut at 1023 characters. Failures to open or
// to write are silent: logging never changes what the operations do.
class AgentLog {
 public:
  // The date in the name is fixed here, from `now`. Each message also goes to `mirror` when one
  // is given (the Linux service's journal).
  AgentLog(const std::filesystem::path& directory,
           std::chrono::system_clock::time_point now = std::chrono::system_clock::now(),
           DebugOutput* mirror = nullptr);

  AgentLog(const AgentLog&) = delete;
  AgentLog& operator=(const AgentLog&) = delete;

  template <typename... Args>
  bool Print(fmt::wformat_string<Args...> format, Args&&... args) {
    return Write(FormatMessageText(format, std::forward<Args>(args)...));
  }

  const std::filesystem::path& path() const { return path_; }

  // The file name for a local date: "%04d_%02d_%02d.log".
  static std::wstring FileName(const std::tm& date);

 private:
  bool Write(const std::wstring& message);

  std::filesystem::path path_;
  AppendOnlyFile file_;
  DebugOutput* mirror_;
};

}  // namespace agent
