/*
 * Publishes a temporary folder's path in the registry and reads back the files written there. The
 * values lie under HKEY_LOCAL_MACHINE, so two live objects would overwrite each other's path.
 */
#include "support/record_folder.h"

#include <windows.h>

#include <fstream>
#include <stdexcept>

#include "stand_ins/record.h"

namespace wine_test {

RecordFolder::RecordFolder() {
  const std::wstring path = folder_.path().wstring();
  // REG_SZ data is sized in bytes with its terminating null: a path of 10 characters takes (10 +
  // 1) * 2 = 22 bytes.
  if (::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kRecordKey, kRecordValue, REG_SZ, path.c_str(),
                        static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS) {
    throw std::runtime_error("RegSetKeyValueW failed");
  }
}

// The body runs before folder_ is destroyed, so the registry stops naming the folder before it is
// removed.
RecordFolder::~RecordFolder() {
  ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kRecordKey, kRecordValue);
  ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kRecordKey, kStopDelayValue);
}

void RecordFolder::SetStopDelay(unsigned long milliseconds) {
  const DWORD delay = milliseconds;
  ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kRecordKey, kStopDelayValue, REG_DWORD, &delay,
                    sizeof(delay));
}

// A file that does not exist yet gives an empty list, not an error.
std::vector<std::string> RecordFolder::Lines(const std::wstring& name) const {
  std::vector<std::string> lines;
  std::ifstream in(folder_ / name);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

}  // namespace wine_test
