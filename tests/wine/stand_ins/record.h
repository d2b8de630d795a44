#pragma once

#include <string>

namespace wine_test {

// Where the stand-ins record what they are given: the folder a test names in the registry
// value below (HKLM, so that a service's program reads it too), never the program's folder.
inline constexpr const wchar_t* kRecordKey = L"SOFTWARE\\TarvonethTests";
inline constexpr const wchar_t* kRecordValue = L"RecordFolder";
// How long the stand-in service takes to stop, in milliseconds (REG_DWORD; none: at once).
inline constexpr const wchar_t* kStopDelayValue = L"StopDelayMs";

// Appends a line to the file `name` of the record folder; nothing when no test named one.
void RecordLine(const wchar_t* name, const std::wstring& line);

// The stop delay a test set, or 0.
unsigned long StopDelay();

}  // namespace wine_test
