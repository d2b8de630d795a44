/*
 * Appends lines to files in a folder named in the registry, and reads a stop delay from the same
 * key. Both values are looked up on every call, so a change applies from the next one.
 */
#include "stand_ins/record.h"

#include <windows.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "agent/wide_text.h"

namespace wine_test {
namespace {

std::wstring RecordFolder() {
  std::array<wchar_t, MAX_PATH> folder{};
  // The size is in bytes, not characters. A path too long for the buffer fails the call and counts
  // as no folder.
  DWORD size = static_cast<DWORD>(folder.size() * sizeof(wchar_t));
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, kRecordKey, kRecordValue, RRF_RT_REG_SZ, nullptr,
                     folder.data(), &size) != ERROR_SUCCESS) {
    return {};
  }
  return folder.data();
}

}  // namespace

void RecordLine(const wchar_t* name, const std::wstring& line) {
  const std::wstring folder = RecordFolder();
  if (folder.empty()) {
    return;
  }
  std::ofstream(std::filesystem::path(folder) / name, std::ios::app) << agent::ToUtf8(line) << '\n';
}

unsigned long StopDelay() {
  DWORD delay = 0;
  DWORD size = sizeof(delay);
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, kRecordKey, kStopDelayValue, RRF_RT_REG_DWORD, nullptr,
                     &delay, &size) != ERROR_SUCCESS) {
    return 0;
  }
  return delay;
}

}  // namespace wine_test
