/*
 * Names and opens the day's log file, then passes each message to the optional mirror and appends
 * it to the file as UTF-16LE.
 */
#include "agent/agent_log.h"

#include "agent/local_time.h"
#include "agent/wide_text.h"

namespace agent {

std::wstring AgentLog::FileName(const std::tm& date) {
  // `tm_year` counts from 1900 and `tm_mon` from 0, so 125, 0 and 5 give "2025_01_05.log".
  return FormatMessageText(L"{:04d}_{:02d}_{:02d}.log", date.tm_year + 1900, date.tm_mon + 1,
                           date.tm_mday);
}

AgentLog::AgentLog(const std::filesystem::path& directory,
                   std::chrono::system_clock::time_point now, DebugOutput* mirror)
    : path_(directory / FileName(LocalTime(now))), file_(path_), mirror_(mirror) {}

bool AgentLog::Write(const std::wstring& message) {
  if (mirror_ != nullptr) {
    mirror_->Write(message);
  }
  return file_.Append(EncodeUtf16Le(message));
}

}  // namespace agent
