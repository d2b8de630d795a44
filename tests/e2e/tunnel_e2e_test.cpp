// A real WireGuard tunnel through the agent channel, between two network namespaces that the
// test makes and removes: "modifyTunnel" and "toggleTunnel" bring it up, a TCP exchange runs
// through it, a second "toggleTunnel" takes it down and nothing is left behind.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "agent/agent_channel.h"
#include "agent/posix/file_key_store.h"
#include "agent/posix/service_supervisor.h"
#include "engine/method_channel.h"
#include "engine/queued_messenger.h"
#include "engine/testing/manual_task_runner.h"
#include "support/test_network.h"

namespace {

using engine::EncodableMap;
using engine::EncodableValue;

constexpr int kPort = 7777;

class Folder {
 public:
  Folder() {
    char pattern[] = "/tmp/tarvoneth-e2e-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs `body` on a thread inside a namespace and returns what it returns.
template <typename Body>
auto InNamespace(const std::string& name, Body body) {
  return std::async(std::launch::async,
                    [name, body]() mutable {
                      if (!e2e::TestNetwork::EnterNamespace(name)) {
                        throw std::runtime_error("cannot enter " + name);
                      }
                      return body();
                    })
      .get();
}

int Listen(const char* address) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(kPort);
  ::inet_pton(AF_INET, address, &where.sin_addr);
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, 1) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Connects, sends "ping" and returns the answer ("" on any failure or after 10 s).
std::string Exchange(const char* address) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(kPort);
  ::inet_pton(AF_INET, address, &where.sin_addr);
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

class TunnelEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::geteuid(), 0u) << "the end-to-end tests run as root (network namespaces)";
    rootBefore = e2e::RootNamespaceState();
    ASSERT_TRUE(network.ready()) << network.error();
    for (const char* file : {"TRVPNCmd", "resolvconf"}) {
      std::filesystem::create_symlink(std::filesystem::path(TARVONETH_PROGRAM_DIR) / file,
                                      program.path() / file);
    }
  }

  void TearDown() override {
    EXPECT_EQ(e2e::RootNamespaceState(), rootBefore) << "the machine's own network changed";
  }

  // One agent call, made from a thread inside the client namespace, as the host would make it.
  EncodableValue Call(const std::string& method, EncodableValue argument = {}) {
    return InNamespace(network.clientNamespace(), [&] {
      EncodableValue answer;
      engine::MethodChannel channel(messenger, agent::kAgentChannelName);
      channel.InvokeMethod(method, argument,
                           [&answer](engine::MethodResponse r) { answer = r.value; });
      runner.RunUntilIdle();
      return answer;
    });
  }

  e2e::TestNetwork network;
  std::string rootBefore;
  Folder home;
  Folder program;
  Folder state;
  Folder logs;
  agent::posix::FileKeyStore store{home.path() / "TRVPN"};
  agent::posix::ServiceSupervisor services{state.path()};
  std::ostringstream console;
  std::unique_ptr<agent::DebugOutput> debugger = agent::CreateDebugOutput();
  agent::Diagnostics out{console, *debugger};
  agent::DeviceIdentity identity{store, TARVONETH_PROGRAM_DIR, out};
  agent::AgentContext context{out, identity, services,
                              agent::TunnelSettings{program.path(), logs.path()}};
  engine::testing::ManualTaskRunner runner;
  engine::QueuedMessenger messenger{runner};
};

TEST_F(TunnelEndToEnd, ToggleBringsARealTunnelUpAndDownLeavingNothingBehind) {
  agent::RegisterAgentChannel(messenger, context);
  const std::string clientStateBefore = network.ClientState();

  const auto info = nlohmann::json::parse(*Call("getClientInfo").GetIf<std::string>());
  ASSERT_TRUE(network.AddPeer(info["public_key"], "10.99.0.2/32"));

  const nlohmann::json server = {{"idx", 1},
                                 {"server_name", "Test"},
                                 {"country_code", "KR"},
                                 {"public_ip", e2e::TestNetwork::kServerEndpointIp},
                                 {"dns", e2e::TestNetwork::kServerTunnelIp},
                                 {"port", 51820},
                                 {"public_key", network.serverPublicKey()}};
  ASSERT_EQ(Call("modifyTunnel",
                 EncodableMap{{"private_ip", "10.99.0.2"}, {"server_info", server.dump()}}),
            EncodableValue(std::int32_t{1}));

  const int listener = InNamespace(network.serverNamespace(),
                                   [] { return Listen(e2e::TestNetwork::kServerTunnelIp); });
  ASSERT_GE(listener, 0);
  // Answers one connection; shutting the listener down ends the wait on every path.
  struct Answerer {
    int listener;
    std::thread thread;
    ~Answerer() {
      ::shutdown(listener, SHUT_RDWR);
      thread.join();
      ::close(listener);
    }
  } answering{listener, std::thread([listener] {
                const int connection = ::accept(listener, nullptr, nullptr);
                char buffer[8] = {};
                if (connection >= 0 && ::read(connection, buffer, sizeof buffer) == 4) {
                  (void)!::write(connection, "pong", 4);
                }
                if (connection >= 0) {
                  ::close(connection);
                }
              })};

  ASSERT_EQ(Call("toggleTunnel"), EncodableValue(std::int32_t{1}))
      << e2e::Capture({"cat", (state.path() / "TRVPN.log").string()});
  EXPECT_EQ(InNamespace(network.clientNamespace(),
                        [] { return Exchange(e2e::TestNetwork::kServerTunnelIp); }),
            "pong")
      << "through the tunnel";

  const std::string resolv = "/etc/netns/" + network.clientNamespace() + "/resolv.conf";
  EXPECT_EQ(e2e::Capture({"cat", resolv}), "nameserver 10.99.0.1\n")
      << "DNS went to the namespace's own resolv.conf";

  EXPECT_EQ(Call("toggleTunnel"), EncodableValue(std::int32_t{0})) << console.str();
  EXPECT_FALSE(std::filesystem::exists(program.path() / "conn.conf"));
  EXPECT_FALSE(std::filesystem::exists(resolv));
  EXPECT_EQ(network.ClientState(), clientStateBefore)
      << "no interface, route, rule or firewall left";
  EXPECT_TRUE(std::filesystem::is_empty(state.path()) ||
              !std::filesystem::exists(state.path() / "TRVPN"))
      << "the service is gone";
}

TEST_F(TunnelEndToEnd, AHostileConfigurationNeverStartsATunnel) {
  agent::RegisterAgentChannel(messenger, context);
  const std::string clientStateBefore = network.ClientState();
  // Written by hand (the agent would refuse to write it): an extra PostUp line.
  const std::string text =
      "[Interface]\nAddress = 10.99.0.2\nPrivateKey = "
      "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\n"
      "ListenPort = 51820\nDNS = 10.99.0.1\nPostUp = touch /tmp/tarvoneth-owned\n[Peer]\n"
      "PublicKey = " +
      network.serverPublicKey() + "\nEndpoint = 192.0.2.1:51820\nAllowedIPs = 0.0.0.0/0";
  std::string bytes;
  for (const char c : text) {
    bytes += c;
    bytes += '\0';
  }
  std::ofstream(program.path() / "conn.conf", std::ios::binary) << bytes;

  EXPECT_EQ(Call("toggleTunnel"), EncodableValue(std::int32_t{0}));
  EXPECT_FALSE(std::filesystem::exists("/tmp/tarvoneth-owned"));
  EXPECT_EQ(network.ClientState(), clientStateBefore);
  EXPECT_THAT(e2e::Capture({"cat", (state.path() / "TRVPN.log").string()}),
              ::testing::HasSubstr("unknown key \"PostUp\""));
}

}  // namespace
