#pragma once

#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace wine_test {

// A temporary folder that the stand-ins record into (stand_ins/record.h) for as long as it lives.
// Tests that make one share the registry value: they take the "wine_registry" lock.
class RecordFolder {
 public:
  RecordFolder();
  ~RecordFolder();
  RecordFolder(const RecordFolder&) = delete;
  RecordFolder& operator=(const RecordFolder&) = delete;

  // Makes the stand-in service take this long to stop, for as long as this object lives.
  void SetStopDelay(unsigned long milliseconds);

  // The lines a stand-in recorded in the file `name` so far.
  std::vector<std::string> Lines(const std::wstring& name) const;

 private:
  TempFolder folder_;
};

}  // namespace wine_test
