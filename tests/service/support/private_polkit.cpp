/*
 * Runs polkitd on a private bus with files written for the test, and drives a FrameClient from a
 * forked child under another uid. Start writes the rule and the account copies, brings up the bus,
 * and last launches polkitd through a script that bind-mounts those files over the system paths.
 * WindowAsUser talks to its child over two pipes: one method name per line goes down, one answer
 * line comes back.
 */
#include "service/support/private_polkit.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "contract/agent_contract.h"
#include "engine/encodable_value.h"
#include "service/support/frame_client.h"

namespace test_support {
namespace {

namespace fs = std::filesystem;
namespace channel = contract::agent_channel;

std::string Read(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Rereads the whole file up to 200 times, 50 ms apart, so it gives up after about 10 seconds. A
// file not yet created reads as empty and just means another round.
bool WaitFor(const fs::path& file, const std::string& text) {
  for (int i = 0; i < 200; ++i) {
    if (Read(file).find(text) != std::string::npos) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace

PrivatePolkit::PrivatePolkit(std::vector<User> users)
    : bus_("  <policy user=\"polkitd\"><allow own=\"org.freedesktop.PolicyKit1\"/></policy>\n"),
      users_(std::move(users)) {
  // polkitd drops to its own user, which must read the rule and the copies.
  ::chmod(dir_.path().c_str(), 0755);
}

PrivatePolkit::~PrivatePolkit() {
  EndSpawned(polkitd_);
}

std::string PrivatePolkit::BusVariable() const {
  return bus_.Variable();
}

bool PrivatePolkit::Start(std::string& error) {
  for (const char* folder : {"actions", "rules", "no-rules"}) {
    fs::create_directories(dir_ / folder);
  }
  // copy_file throws when the target already exists, so Start can run only once per object.
  fs::copy_file(TARVONETH_POLICY_FILE, dir_ / "actions" / "com.tarvoneth.vpn.policy");
  std::ofstream rule(dir_ / "rules" / "50-tarvoneth-test.rules");
  rule << "polkit.addRule(function(action, subject) {\n"
          "  if (action.id != \"com.tarvoneth.vpn.control\") { return; }\n";
  std::ofstream passwd(dir_ / "passwd");
  std::ofstream group(dir_ / "group");
  passwd << Read("/etc/passwd");
  group << Read("/etc/group");
  for (const User& user : users_) {
    // A user {"tester", 2001, true} adds a line returning polkit.Result.YES for "tester" here, and
    // "tester:x:2001:2001::/nonexistent:/bin/false" to the passwd copy.
    rule << "  if (subject.user == \"" << user.name << "\") { return polkit.Result."
         << (user.allowed ? "YES" : "NO") << "; }\n";
    passwd << user.name << ":x:" << user.uid << ":" << user.uid << "::/nonexistent:/bin/false\n";
    group << user.name << ":x:" << user.uid << ":\n";
  }
  rule << "});\n";
  // Closing flushes the streams; polkitd opens these files by path and would otherwise find them
  // cut short.
  rule.close();
  passwd.close();
  group.close();

  if (!bus_.Start(error)) {
    return false;
  }
  // The trailing && stops the script at the first failed mount, so polkitd never runs over the
  // machine's own files.
  const auto bind = [this](const char* from, const char* onto) {
    return "mount --bind " + (dir_ / from).string() + " " + onto + " && ";
  };
  const std::string script =
      bind("actions", "/usr/share/polkit-1/actions") + bind("rules", "/etc/polkit-1/rules.d") +
      bind("no-rules", "/usr/share/polkit-1/rules.d") + bind("passwd", "/etc/passwd") +
      bind("group", "/etc/group") + "exec /usr/lib/polkit-1/polkitd";
  // Private propagation keeps the bind mounts from spreading back into the machine's mount
  // namespace.
  polkitd_ = SpawnForTest(
      {"/usr/bin/unshare", "--mount", "--propagation", "private", "--", "/bin/sh", "-c", script},
      {BusVariable()}, dir_ / "polkitd.out");
  if (!WaitFor(dir_ / "polkitd.out", "Acquired the name org.freedesktop.PolicyKit1")) {
    error = "polkitd did not start: " + Read(dir_ / "polkitd.out");
    return false;
  }
  return true;
}

WindowAsUser::WindowAsUser(const std::string& socket, uid_t uid) {
  int commands[2];
  int answers[2];
  // O_CLOEXEC keeps programs started later from inheriting a pipe end, which would hold the pipe
  // open after Close. On failure the members stay -1 and Call answers "none".
  if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) {
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent's ends: with them open here, closing the parent's would never end the child.
    ::close(commands[1]);
    ::close(answers[0]);
    // Groups and gid change first, because giving up root's uid takes away the right to change
    // them. Setting the real, effective and saved ids leaves no way back.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
        ::setresuid(uid, uid, uid) != 0) {
      ::_exit(126);
    }
    // Connecting after the switch matters: the kernel records a Unix peer's credentials at connect
    // time, so the service sees the new uid.
    FrameClient window(socket);
    FILE* in = ::fdopen(commands[0], "r");
    char line[256];
    while (std::fgets(line, sizeof line, in) != nullptr) {
      std::string method(line);
      // For "abc\n" the last other character is at 2, so erasing starts at 3. For a bare newline
      // npos + 1 wraps to 0 and everything goes.
      method.erase(method.find_last_not_of('\n') + 1);
      engine::EncodableValue argument;
      if (method == channel::method::kModifyTunnel) {
        argument = engine::EncodableMap{
            {channel::arg::kPrivateIp, "10.7.0.2"},
            {channel::arg::kServerInfo,
             R"({"public_ip":"203.0.113.7","dns":"1.1.1.1","port":51820,)"
             R"("public_key":"xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg="})"}};
      }
      const auto response = window.Call(method, argument);
      std::string answer = "ok";
      if (response.kind == engine::MethodResponse::Kind::kError) {
        // "no-reply" is the code FrameClient::Call makes up itself when no usable reply came, so
        // it is kept apart from the service's own errors.
        answer = response.errorCode == "no-reply" ? "none" : response.errorCode;
      } else if (const auto* value = response.value.GetIf<std::int32_t>()) {
        answer = std::to_string(*value);
      }
      answer += "\n";
      (void)!::write(answers[1], answer.data(), answer.size());
    }
    ::_exit(0);
  }
  ::close(commands[0]);
  ::close(answers[1]);
  commands_ = commands[1];
  answers_ = answers[0];
}

WindowAsUser::~WindowAsUser() {
  Close();
}

std::string WindowAsUser::Call(const std::string& method) {
  const std::string line = method + "\n";
  if (commands_ < 0 || ::write(commands_, line.data(), line.size()) < 0) {
    return "none";
  }
  std::string answer;
  char c = 0;
  // Reading byte by byte takes nothing beyond the newline. If the child has gone, read reports end
  // of file and an empty answer becomes "none".
  while (::read(answers_, &c, 1) == 1 && c != '\n') {
    answer += c;
  }
  return answer.empty() ? "none" : answer;
}

void WindowAsUser::Close() {
  // Closing the command pipe makes the child's fgets see end of file and exit, so this must come
  // before waitpid, which would otherwise block. The resets to -1 make a second Close, such as the
  // destructor's, do nothing.
  if (commands_ >= 0) {
    ::close(commands_);
    ::close(answers_);
    commands_ = answers_ = -1;
  }
  if (pid_ > 0) {
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

}  // namespace test_support
