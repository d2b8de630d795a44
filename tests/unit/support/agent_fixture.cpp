/*
 * Sets up an agent over temporary folders with a stub in place of the service program, and cleans
 * up any stub still running afterwards. Tests choose the stub's behaviour through a mode file, run
 * an asynchronous tunnel sequence to its end with Complete, then look at the captured console
 * lines and the log file.
 */
#include "support/agent_fixture.h"

#include <signal.h>

#include <iterator>
#include <optional>

#include "agent/agent_log.h"
#include "agent/local_time.h"
#include "agent/posix/service_process.h"
#include "agent/wide_text.h"

namespace test_support {

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ReadUtf16Le(const std::filesystem::path& file) {
  const std::string bytes = ReadBytes(file);
  std::string text;
  // Keeps the low byte of each pair, so only ASCII text comes out right; an odd last byte is
  // dropped.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(bytes[i]);
  }
  return text;
}

AgentFixture::AgentFixture(std::filesystem::path libraryDirectory)
    : identity(store, std::move(libraryDirectory), out) {
  std::filesystem::create_symlink(ProgramDirectory() / "stub_service", program / "TRVPNCmd");
  SetStubMode("run");
}

AgentFixture::~AgentFixture() {
  // A stub left running by a failed test (or a stubborn one) must not outlive the test.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(state.path(), ignored)) {
    std::ifstream file(entry.path() / "process");
    agent::posix::ProcessIdentity process;
    // Both numbers must be read before anything is killed; an entry without a process file fails
    // the read and is skipped.
    if (file >> process.pid >> process.startTime && agent::posix::IsRunning(process)) {
      ::kill(process.pid, SIGKILL);
    }
  }
}

std::int32_t AgentFixture::Complete(
    const std::function<void(agent::TunnelService::Completion)>& start) {
  std::optional<std::int32_t> result;
  start([&result](std::int32_t value) { result = value; });
  turns = 0;
  loop.RunUntil(
      [this, &result] {
        // Counts checks of this condition, which the loop makes as it turns.
        ++turns;
        return result.has_value();
      },
      std::chrono::seconds(30));
  return result.value_or(-1);
}

void AgentFixture::SetStubMode(const std::string& mode) {
  std::ofstream(program / "stub_mode") << mode << '\n';
}

std::vector<std::string> AgentFixture::TakeConsoleLines() {
  std::vector<std::string> lines;
  std::istringstream in(console.str());
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  // Emptying the stream makes the next call return only newer lines.
  console.str("");
  return lines;
}

std::filesystem::path AgentFixture::LogFile() const {
  return logs / agent::Narrow(
                    agent::AgentLog::FileName(agent::LocalTime(std::chrono::system_clock::now())));
}

std::string AgentFixture::LogText() const {
  return ReadUtf16Le(LogFile());
}

}  // namespace test_support
