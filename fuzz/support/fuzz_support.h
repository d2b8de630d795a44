#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "agent/debug_output.h"
#include "agent/diagnostics.h"
#include "support/temp_dir.h"

namespace fuzz_support {

// Stops the run with a report when a property every input must keep is broken; libFuzzer
// saves the input as a crash.
void Require(bool holds, std::string_view what);

// The tests' temporary folder, placed for fuzzing: on /dev/shm where there is one, since the
// code under test syncs its files, which costs a disk milliseconds per input and a memory file
// system nothing. TMPDIR, when set, wins. Its name carries the process id, and the first one of
// a run removes what crashed runs (processes that are gone) left there.
class TempFolder : public test_support::TempDir {
 public:
  TempFolder();
};

// A debugger output that drops every message: a fuzz run makes millions of calls.
class NoDebugOutput final : public agent::DebugOutput {
 public:
  void Write(std::wstring_view) override {}
};

// The agent's diagnostics with nowhere to go.
class QuietDiagnostics {
 public:
  QuietDiagnostics() : console_(nullptr), out_(console_, debugger_) {}

  agent::Diagnostics& out() { return out_; }

 private:
  std::ostream console_;
  NoDebugOutput debugger_;
  agent::Diagnostics out_;
};

// A whole file's bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& file);
// Writes `bytes` to `file`, replacing it.
void WriteFileBytes(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

}  // namespace fuzz_support
