/*
 * Tools for tests that send traffic and agent calls between two network namespaces. PongServer
 * listens in the server's namespace and Ping connects to it from whichever namespace its caller is
 * in, so an answer shows that the path between them works. AgentHarness runs the agent's method
 * channel inside the test process, on temporary folders, and makes each call from the client's
 * namespace. Grant supplies the arguments that describe the test server to the agent.
 */
#include "support/namespace_tools.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

#include "agent/agent_channel.h"
#include "contract/agent_contract.h"
#include "engine/method_channel.h"

namespace e2e {
namespace {

// Shared by both ends, so the listener and Ping cannot disagree on address or port.
sockaddr_in ServerAddress() {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(kEchoPort);
  ::inet_pton(AF_INET, TestNetwork::kServerTunnelIp, &where.sin_addr);
  return where;
}

}  // namespace

PongServer::PongServer(const std::string& serverNamespace) {
  // A socket belongs to the namespace it was created in, so the thread below can accept on it
  // without entering that namespace. On failure listener_ is -1 and no thread starts.
  listener_ = InNamespace(serverNamespace, [] {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lets a later server bind the port while connections of an earlier one are still in
    // TIME_WAIT.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in where = ServerAddress();
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        ::listen(fd, 8) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  });
  if (listener_ < 0) {
    return;
  }
  thread_ = std::thread([fd = listener_] {
    // Ends when the listener is shut down.
    for (int connection; (connection = ::accept(fd, nullptr, nullptr)) >= 0;) {
      char buffer[8] = {};
      if (::read(connection, buffer, sizeof buffer) == 4) {
        (void)!::write(connection, "pong", 4);
      }
      ::close(connection);
    }
  });
}

PongServer::~PongServer() {
  // The order matters: shutdown wakes the blocked accept with an error, the join waits for the
  // thread to leave, and only then may the descriptor's number be freed for reuse.
  if (listener_ >= 0) {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
}

// Returns what the server sent, "pong" when it works; a failed connect, a timeout and a closed
// connection all give an empty text.
std::string Ping(long timeoutSeconds) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // On Linux the send timeout bounds connect too, so a blocked path fails after timeoutSeconds
  // instead of after the kernel's long retries. A value of 0 means no limit.
  timeval timeout{timeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in where = ServerAddress();
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 &&
      ::write(fd, "ping", 4) == 4) {
    char buffer[16] = {};
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      answer.assign(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return answer;
}

AgentHarness::AgentHarness(const TestNetwork& network)
    : network_(network),
      store_(home_.path() / "TRVPN"),
      services_(state_.path()),
      debugger_(agent::CreateDebugOutput()),
      out_(console_, *debugger_),
      identity_(store_, TARVONETH_PROGRAM_DIR, out_),
      context_{out_, identity_, services_, waiter_,
               agent::TunnelSettings{program_.path(), logs_.path()}},
      messenger_(runner_) {
  // The agent is given program_ as its program folder, so the built tools are linked into it.
  for (const char* file : {"TRVPNCmd", "resolvconf"}) {
    std::filesystem::create_symlink(std::filesystem::path(TARVONETH_PROGRAM_DIR) / file,
                                    program_.path() / file);
  }
  agent::RegisterAgentChannel(messenger_, context_);
}

// Sends one method call and drives the loop until its answer arrives, for 60 seconds at most;
// without an answer the result is a null value.
engine::EncodableValue AgentHarness::Call(const std::string& method,
                                          engine::EncodableValue argument) {
  return InNamespace(network_.clientNamespace(), [&] {
    std::optional<engine::EncodableValue> answer;
    engine::MethodChannel channel(messenger_, contract::agent_channel::kName);
    channel.InvokeMethod(method, argument,
                         [&answer](engine::MethodResponse r) { answer = r.value; });
    // A method that waits for the service answers from the agent's loop.
    loop_.RunUntil(
        [&] {
          // Runs the queued tasks each time the condition is checked, so that an answer posted to
          // the runner gets delivered.
          runner_.RunUntilIdle();
          return answer.has_value();
        },
        std::chrono::seconds(60));
    return answer.value_or(engine::EncodableValue());
  });
}

// The answer is JSON in a text; an answer of another type, or one without the key, gives an empty
// text.
std::string AgentHarness::ClientPublicKey() {
  const engine::EncodableValue answer = Call(contract::agent_channel::method::kGetClientInfo);
  const auto* json = answer.GetIf<std::string>();
  return json ? nlohmann::json::parse(*json).value("public_key", "") : std::string();
}

engine::EncodableValue AgentHarness::Grant() const {
  const nlohmann::json server = {{"idx", 1},
                                 {"server_name", "Test"},
                                 {"country_code", "KR"},
                                 {"public_ip", TestNetwork::kServerEndpointIp},
                                 {"dns", TestNetwork::kServerTunnelIp},
                                 {"port", 51820},
                                 {"public_key", network_.serverPublicKey()}};
  namespace arg = contract::agent_channel::arg;
  // The server record travels as serialized JSON, not as a nested map. No controller or block
  // switch is named, which ReadTunnelGrant takes as no controller and the block on.
  return engine::EncodableMap{{arg::kPrivateIp, "10.99.0.2"}, {arg::kServerInfo, server.dump()}};
}

// Reads the log as it stands now; a file not yet written gives an empty text.
std::string AgentHarness::ServiceOutput() const {
  std::ifstream file(state_.path() / "TRVPN.log");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace e2e
