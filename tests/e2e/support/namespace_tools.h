#pragma once

#include <filesystem>
#include <future>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "agent/agent_context.h"
#include "agent/posix/epoll_loop.h"
#include "agent/posix/file_key_store.h"
#include "agent/posix/service_supervisor.h"
#include "agent/posix/supervisor_state_waiter.h"
#include "engine/encodable_value.h"
#include "engine/queued_messenger.h"
#include "engine/testing/manual_task_runner.h"
#include "support/temp_dir.h"
#include "support/test_network.h"

namespace e2e {

// Runs `body` on a thread inside a network namespace and returns what it returns.
template <typename Body>
auto InNamespace(const std::string& name, Body body) {
  return std::async(std::launch::async,
                    [name, body]() mutable {
                      if (!TestNetwork::EnterNamespace(name)) {
                        throw std::runtime_error("cannot enter " + name);
                      }
                      return body();
                    })
      .get();
}

inline constexpr int kEchoPort = 7777;

// Answers "pong" to each "ping" on 10.99.0.1:7777 inside the server namespace, until destroyed.
class PongServer {
 public:
  explicit PongServer(const std::string& serverNamespace);
  ~PongServer();
  PongServer(const PongServer&) = delete;
  PongServer& operator=(const PongServer&) = delete;
  bool listening() const { return listener_ >= 0; }

 private:
  int listener_ = -1;
  std::thread thread_;
};

// Connects to the server's tunnel address from the calling thread's namespace, sends "ping" and
// returns the answer ("" on any failure, or after `timeoutSeconds`).
std::string Ping(long timeoutSeconds = 10);

// The agent as the host runs it, over temporary folders, with the tunnel program and the
// resolvconf stand-in of the build linked into its program folder. Calls go through the agent
// channel from a thread inside the client namespace.
class AgentHarness {
 public:
  explicit AgentHarness(const TestNetwork& network);

  engine::EncodableValue Call(const std::string& method, engine::EncodableValue argument = {});
  // getClientInfo's public key.
  std::string ClientPublicKey();
  // A "modifyTunnel" argument for the test network's server.
  engine::EncodableValue Grant() const;

  const std::filesystem::path& programFolder() const { return program_.path(); }
  const std::filesystem::path& stateFolder() const { return state_.path(); }
  std::string ServiceOutput() const;

 private:
  const TestNetwork& network_;
  test_support::TempDir home_;
  test_support::TempDir program_;
  test_support::TempDir state_;
  test_support::TempDir logs_;
  agent::posix::FileKeyStore store_;
  agent::posix::ServiceSupervisor services_;
  agent::posix::EpollLoop loop_;
  agent::posix::SupervisorStateWaiter waiter_{loop_, services_};
  std::ostringstream console_;
  std::unique_ptr<agent::DebugOutput> debugger_;
  agent::Diagnostics out_;
  agent::DeviceIdentity identity_;
  agent::AgentContext context_;
  engine::testing::ManualTaskRunner runner_;
  engine::QueuedMessenger messenger_;
};

}  // namespace e2e
