/*
 * Keeps each service as a folder of small files and runs its program as a detached process. A
 * caller connects, gets a session, and creates or opens a service by name. The returned object
 * holds only paths and the environment, so every operation reads the state from disk again.
 * Session and service operations take the lock on the state directory before they touch a
 * service's folder, and Settle() clears up after an ended program. The recorded process decides
 * whether a service is stopped; the status file only tells which state a live program is in.
 */
#include "agent/posix/service_supervisor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "agent/posix/atomic_file.h"
#include "agent/posix/service_process.h"
#include "agent/posix/service_status.h"
#include "agent/posix/unique_fd.h"
#include "agent/wide_text.h"

namespace agent::posix {
namespace {

namespace fs = std::filesystem;
using namespace service_error;

constexpr std::uint32_t kInvalidName = 123;
constexpr const char* kDefinitionFile = "definition.json";
constexpr const char* kProcessFile = "process";
constexpr const char* kStatusFile = "status";
// This file and the next are flags: only their existence is tested, not their content.
constexpr const char* kStopRequestedFile = "stop_requested";
constexpr const char* kDeletedFile = "marked_for_deletion";

// The environment of a service program: a plain system PATH and the status file, nothing of
// the caller's.
constexpr const char* kServicePath =
    "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// Turns the errno of a failed start into a service error. An errno without a case of its own, such
// as ENOMEM, becomes kRequestTimeout.
std::uint32_t FromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kFileNotFound;
    case EACCES:
    case EPERM:
      return kAccessDenied;
    default:
      return kRequestTimeout;
  }
}

// The name becomes a folder name below the state directory, so it must stay a single path
// component: "a/b" fails at the slash, and ".." at the last test.
bool IsServiceName(const std::wstring& name) {
  if (name.empty() || name.size() > 256) {
    return false;
  }
  for (const wchar_t c : name) {
    const bool ok = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
                    (c >= L'0' && c <= L'9') || c == L'_' || c == L'-' || c == L'.';
    if (!ok) {
      return false;
    }
  }
  return name != L"." && name != L"..";
}

// The folder must exist already and must not itself be a symbolic link, otherwise the open fails
// and the result is false.
bool WriteText(const fs::path& file, const std::string& text) {
  const UniqueFd directory(
      ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return directory && ReplaceFileAtomically(
                          directory.get(), file.filename().string(),
                          {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, 0600);
}

// Holds the supervisor's lock for one operation.
class FolderLock {
 public:
  // The lock lasts as long as this object, since closing the descriptor releases it. Each
  // FolderLock opens the file anew, and flock treats two opens as rivals even within one process:
  // a method that holds the lock must not call another that takes it, or it waits for itself.
  // O_CLOEXEC keeps the lock from passing to a started program.
  explicit FolderLock(const fs::path& folder)
      : fd_(::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
    if (fd_) {
      // A signal can interrupt the wait for the lock; in that case it is tried again.
      while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }

 private:
  UniqueFd fd_;
};

// One service's folder and what it records.
class ServiceRecord {
 public:
  explicit ServiceRecord(fs::path folder) : folder_(std::move(folder)) {}

  bool Exists() const { return fs::is_directory(folder_); }
  bool MarkedForDeletion() const { return fs::exists(folder_ / kDeletedFile); }

  // Reads the line that Start() wrote, the process id and the start time, such as "4321 987654". A
  // missing file or a missing number gives nothing.
  std::optional<ProcessIdentity> Process() const {
    std::ifstream file(folder_ / kProcessFile);
    ProcessIdentity process;
    if (!(file >> process.pid >> process.startTime)) {
      return std::nullopt;
    }
    return process;
  }

  bool ProgramRunning() const {
    const auto process = Process();
    return process && IsRunning(*process);
  }

  // Forgets a program that has ended, and removes a service marked for deletion once its
  // program is gone, as the service control manager does.
  void Settle() const {
    // While the program lives, everything stays, the deletion mark included; a later call then
    // finishes the removal.
    if (ProgramRunning()) {
      return;
    }
    std::error_code ignored;
    if (MarkedForDeletion()) {
      fs::remove_all(folder_, ignored);
      return;
    }
    // These files belong to a single run. A status file left over with 4 in it would make the next
    // program look running before it has reported. The definition stays for the next start.
    for (const char* name : {kProcessFile, kStatusFile, kStopRequestedFile}) {
      fs::remove(folder_ / name, ignored);
    }
  }

  // Without a live program the state is 1, whatever the status file says. With one, a missing or
  // invalid report counts as 2, and a reported 4 becomes 3 once a stop was requested.
  std::uint32_t State() const {
    if (!ProgramRunning()) {
      return service_state::kStopped;
    }
    std::uint32_t state =
        ReadServiceState(folder_ / kStatusFile).value_or(service_state::kStartPending);
    if (state == service_state::kStopped) {
      // The program said it stopped but has not exited yet.
      state = service_state::kStopPending;
    }
    // Only a running state is changed here: a program that still reports 2 after a stop request
    // stays at 2.
    if (fs::exists(folder_ / kStopRequestedFile) && state == service_state::kRunning) {
      state = service_state::kStopPending;
    }
    return state;
  }

  std::optional<std::string> CommandLine() const {
    std::ifstream file(folder_ / kDefinitionFile);
    // With exceptions turned off, a missing or malformed file gives a discarded value, which is
    // not an object and so fails the test below.
    const auto definition = nlohmann::json::parse(file, nullptr, false);
    if (!definition.is_object() || !definition.contains("command_line") ||
        !definition["command_line"].is_string()) {
      return std::nullopt;
    }
    return definition["command_line"].get<std::string>();
  }

  bool WriteDefinition(const ServiceDefinition& definition, bool unrestrictedSid) const {
    const nlohmann::json record = {
        {"display_name", Narrow(definition.displayName)},
        {"command_line", ToUtf8(definition.commandLine)},
        {"sid_type", unrestrictedSid ? "unrestricted" : "none"},
    };
    return WriteText(folder_ / kDefinitionFile, record.dump(2) + "\n");
  }

  const fs::path& folder() const { return folder_; }

 private:
  fs::path folder_;
};

// Owns copies of its paths and environment, so it can be used after the session that made it is
// gone.
class SupervisedService final : public Service {
 public:
  SupervisedService(fs::path stateDirectory, ServiceRecord record,
                    const std::vector<std::string>& environment)
      : stateDirectory_(std::move(stateDirectory)),
        record_(std::move(record)),
        environment_(environment) {}

  std::uint32_t SetUnrestrictedSidType() override {
    FolderLock lock(stateDirectory_);
    std::ifstream file(record_.folder() / kDefinitionFile);
    // The whole definition is read and written back, so the other fields keep their values.
    auto definition = nlohmann::json::parse(file, nullptr, false);
    if (!record_.Exists() || !definition.is_object()) {
      return kMarkedForDelete;
    }
    definition["sid_type"] = "unrestricted";
    return WriteText(record_.folder() / kDefinitionFile, definition.dump(2) + "\n") ? kSuccess
                                                                                    : kAccessDenied;
  }

  // A query can complete a pending deletion, because it settles the record. A service whose folder
  // is gone has no process on record and therefore reads as stopped, with kSuccess.
  std::uint32_t QueryState(std::uint32_t& state) override {
    FolderLock lock(stateDirectory_);
    state = record_.State();
    record_.Settle();
    return kSuccess;
  }

  std::uint32_t Start() override {
    FolderLock lock(stateDirectory_);
    if (!record_.Exists() || record_.MarkedForDeletion()) {
      return kMarkedForDelete;
    }
    if (record_.ProgramRunning()) {
      return kAlreadyRunning;
    }
    // Clears what the previous run left. It cannot remove the folder here, since a marked service
    // was turned away above.
    record_.Settle();
    const auto commandLine = record_.CommandLine();
    const auto argv = commandLine ? SplitCommandLine(*commandLine) : std::nullopt;
    if (!argv) {
      return kFileNotFound;
    }
    // ReportServiceState() accepts only a path that begins with a slash, so the state directory
    // must be absolute for reports to arrive.
    const fs::path statusFile = record_.folder() / kStatusFile;
    std::vector<std::string> environment = {
        kServicePath, std::string(kServiceStatusVariable) + "=" + statusFile.string()};
    environment.insert(environment.end(), environment_.begin(), environment_.end());
    int error = 0;
    // The output of the latest run, kept beside the service's folder so that it outlives the
    // service's removal.
    const fs::path output = stateDirectory_ / (record_.folder().filename().string() + ".log");
    const auto process = SpawnDetached(*argv, environment, output, error);
    if (!process) {
      return FromErrno(error);
    }
    // Process() reads these two numbers back in this order, separated by a blank.
    const std::string text =
        std::to_string(process->pid) + " " + std::to_string(process->startTime) + "\n";
    if (!WriteText(record_.folder() / kProcessFile, text)) {
      // Without a record the program could never be stopped: do not leave it running.
      ::kill(process->pid, SIGKILL);
      return kAccessDenied;
    }
    return kSuccess;
  }

  std::uint32_t ControlStop() override {
    FolderLock lock(stateDirectory_);
    const auto process = record_.Process();
    if (!process || !IsRunning(*process)) {
      return kNotActive;
    }
    // The request is on record before the signal goes out, so a running program shows as stop
    // pending even if it has not reported that itself.
    WriteText(record_.folder() / kStopRequestedFile, "\n");
    if (::kill(process->pid, SIGTERM) != 0) {
      return kNotActive;
    }
    return kSuccess;
  }

  std::uint32_t Delete() override {
    FolderLock lock(stateDirectory_);
    if (!record_.Exists() || record_.MarkedForDeletion()) {
      return kMarkedForDelete;
    }
    if (!WriteText(record_.folder() / kDeletedFile, "\n")) {
      return kAccessDenied;
    }
    // Without a live program the folder goes at once; otherwise the mark waits for a later
    // Settle().
    record_.Settle();
    return kSuccess;
  }

 private:
  fs::path stateDirectory_;
  ServiceRecord record_;
  std::vector<std::string> environment_;
};

class SupervisorSession final : public ServiceManagerSession {
 public:
  SupervisorSession(fs::path stateDirectory, const std::vector<std::string>& environment)
      : stateDirectory_(std::move(stateDirectory)), environment_(environment) {}

  std::uint32_t Create(const ServiceDefinition& definition,
                       std::unique_ptr<Service>& service) override {
    if (!IsServiceName(definition.name)) {
      return kInvalidName;
    }
    // Start() splits the line again; the check here refuses a malformed one before a folder is
    // made for it.
    if (!SplitCommandLine(ToUtf8(definition.commandLine))) {
      return kInvalidParameter;
    }
    FolderLock lock(stateDirectory_);
    ServiceRecord record(stateDirectory_ / Narrow(definition.name));
    // Settling first frees the name of a marked service whose program has ended, so that it can be
    // created again.
    record.Settle();
    if (record.Exists()) {
      return record.MarkedForDeletion() ? kMarkedForDelete : kExists;
    }
    if (::mkdir(record.folder().c_str(), 0700) != 0 || !record.WriteDefinition(definition, false)) {
      // A folder left without its definition would make the next Create() answer kExists.
      std::error_code ignored;
      fs::remove_all(record.folder(), ignored);
      return kAccessDenied;
    }
    service = std::make_unique<SupervisedService>(stateDirectory_, std::move(record), environment_);
    return kSuccess;
  }

  // The access argument is ignored: the returned service offers every operation.
  std::uint32_t Open(const std::wstring& name, std::unique_ptr<Service>& service, Access) override {
    if (!IsServiceName(name)) {
      return kInvalidName;
    }
    FolderLock lock(stateDirectory_);
    ServiceRecord record(stateDirectory_ / Narrow(name));
    record.Settle();
    if (!record.Exists()) {
      return kDoesNotExist;
    }
    service = std::make_unique<SupervisedService>(stateDirectory_, std::move(record), environment_);
    return kSuccess;
  }

 private:
  fs::path stateDirectory_;
  std::vector<std::string> environment_;
};

}  // namespace

ServiceSupervisor::ServiceSupervisor(fs::path stateDirectory, std::vector<std::string> environment)
    : stateDirectory_(std::move(stateDirectory)), environment_(std::move(environment)) {}

fs::path ServiceSupervisor::ServiceFolder(const std::wstring& name) const {
  return stateDirectory_ / Narrow(name);
}

// Takes no lock and does not test whether the program still runs; the start time in the result
// lets the caller find that out.
std::optional<ProcessIdentity> ServiceSupervisor::ServiceProcess(const std::wstring& name) const {
  if (!IsServiceName(name)) {
    return std::nullopt;
  }
  return ServiceRecord(ServiceFolder(name)).Process();
}

std::uint32_t ServiceSupervisor::Connect(std::unique_ptr<ServiceManagerSession>& session) {
  std::error_code error;
  // The error is not looked at, since the checks below decide. lstat does not follow links, so a
  // symbolic link in place of the folder is refused.
  fs::create_directories(stateDirectory_, error);
  struct stat info {};
  if (::lstat(stateDirectory_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      ::access(stateDirectory_.c_str(), W_OK) != 0) {
    return kAccessDenied;
  }
  // Service records name programs that run as root: keep the folder to its owner.
  ::chmod(stateDirectory_.c_str(), 0700);
  session = std::make_unique<SupervisorSession>(stateDirectory_, environment_);
  return kSuccess;
}

// Walks the line once, one part per round. For example, "/opt/a b/x" in quotes followed by up 5
// gives three parts: /opt/a b/x, up and 5. There are no escape characters.
std::optional<std::vector<std::string>> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  const auto skipBlanks = [&] {
    while (i < commandLine.size() && commandLine[i] == ' ') {
      ++i;
    }
  };
  skipBlanks();
  while (i < commandLine.size()) {
    std::string part;
    if (commandLine[i] == '"') {
      const std::size_t close = commandLine.find('"', i + 1);
      if (close == std::string::npos) {
        return std::nullopt;
      }
      part = commandLine.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      // The last word has no blank after it: find() then gives npos, and the minimum turns that
      // into the end of the line.
      const std::size_t end = std::min(commandLine.find(' ', i), commandLine.size());
      part = commandLine.substr(i, end - i);
      if (part.find('"') != std::string::npos) {
        return std::nullopt;
      }
      i = end;
    }
    parts.push_back(std::move(part));
    skipBlanks();
  }
  // An empty quoted part is refused only as the program path; as a later argument it is kept.
  if (parts.empty() || parts.front().empty()) {
    return std::nullopt;
  }
  return parts;
}

}  // namespace agent::posix

namespace agent {

// The system empties /run at boot, so service records last no longer than the processes they name.
std::unique_ptr<ServiceManager> CreateSystemServiceManager() {
  return std::make_unique<posix::ServiceSupervisor>("/run/tarvoneth/services");
}

}  // namespace agent
