#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "agent/debug_output.h"
#include "agent/diagnostics.h"

namespace fuzz_support {

// Stops the run with a report when a property every input must keep is broken; libFuzzer
// saves the input as a crash.
void Require(bool holds, std::string_view what);

// A private folder of its own, removed with everything in it when the object goes. It lies on
// /dev/shm where there is one: the code under test syncs its files, which costs a disk
// milliseconds per input and a memory file system nothing. TMPDIR, when set, wins. The first
// one of a run removes what crashed runs left there.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The agent's diagnostics with nowhere to go: a fuzz run makes millions of calls.
class QuietDiagnostics {
 public:
  QuietDiagnostics() : console_(nullptr), out_(console_, debugger_) {}

  agent::Diagnostics& out() { return out_; }

 private:
  class NoDebugOutput final : public agent::DebugOutput {
   public:
    void Write(std::wstring_view) override {}
  };

  std::ostream console_;
  NoDebugOutput debugger_;
  agent::Diagnostics out_;
};

// A whole file's bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& file);
// Writes `bytes` to `file`, replacing it.
void WriteFileBytes(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

}  // namespace fuzz_support
