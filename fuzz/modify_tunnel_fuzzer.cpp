// "modifyTunnel" as the app calls it: the granted address and the chosen server's record (the
// controller's JSON) in a map, encoded, sent over the agent channel and answered there. The
// input is the address, a line break, then the record. A call answers 1 or 0 and nothing
// else; 1 leaves a conn.conf that the tunnel service program accepts, 0 leaves none.
#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "agent/agent_channel.h"
#include "agent/agent_context.h"
#include "agent/device_identity.h"
#include "agent/key_store.h"
#include "agent/posix/epoll_loop.h"
#include "agent/posix/file_key_store.h"
#include "agent/posix/service_supervisor.h"
#include "agent/posix/supervisor_state_waiter.h"
#include "agent/tunnel_paths.h"
#include "agent/wide_text.h"
#include "conn_conf_file.h"
#include "conn_conf_parser.h"
#include "engine/method_channel.h"
#include "engine/queued_messenger.h"
#include "engine/testing/manual_task_runner.h"
#include "support/fuzz_support.h"

namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;
using fuzz_support::Require;
using fuzz_support::TempFolder;

std::wstring Base64(const std::array<std::uint8_t, 32>& key) {
  std::array<char, sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_ORIGINAL)> text{};
  ::sodium_bin2base64(text.data(), text.size(), key.data(), key.size(),
                      sodium_base64_VARIANT_ORIGINAL);
  return agent::Widen(text.data());
}

// The agent over temporary folders, with a key pair already in its key store so that no key
// library is needed; made once for the whole run.
struct Agent {
  Agent() {
    Require(::sodium_init() >= 0, "libsodium does not start");
    std::array<std::uint8_t, 32> privateKey{};
    std::array<std::uint8_t, 32> publicKey{};
    ::randombytes_buf(privateKey.data(), privateKey.size());
    ::crypto_scalarmult_base(publicKey.data(), privateKey.data());
    store.Write(agent::kPublicKeyValue, Base64(publicKey), agent::KeyStore::ValueKind::kText);
    store.Write(agent::kPrivateKeyValue, Base64(privateKey), agent::KeyStore::ValueKind::kSecret);
    agent::RegisterAgentChannel(messenger, context);
  }

  std::filesystem::path ConfigPath() const { return program / agent::kConfigFileName; }

  TempFolder home;
  TempFolder program;
  TempFolder state;
  TempFolder logs;
  fuzz_support::QuietDiagnostics diagnostics;
  agent::posix::FileKeyStore store{home / "TRVPN"};
  agent::posix::ServiceSupervisor services{state.path()};
  // No key library lies in the state folder: the stored pair is all there is.
  agent::DeviceIdentity identity{store, state.path(), diagnostics.out()};
  agent::TunnelSettings settings{program.path(), logs.path()};
  // "modifyTunnel" never waits for the service; the waiter is there because the context has one.
  agent::posix::EpollLoop loop;
  agent::posix::SupervisorStateWaiter waiter{loop, services};
  agent::AgentContext context{diagnostics.out(), identity, services, waiter, settings};
  engine::testing::ManualTaskRunner runner;
  engine::QueuedMessenger messenger{runner};
};

Agent& TheAgent() {
  static Agent agent;
  return agent;
}

MethodResponse CallModifyTunnel(Agent& agent, EncodableValue argument) {
  std::optional<MethodResponse> reply;
  engine::MethodChannel channel(agent.messenger, agent::kAgentChannelName);
  channel.InvokeMethod("modifyTunnel", std::move(argument), [&reply](MethodResponse response) {
    Require(!reply, "a call is answered twice");
    reply = std::move(response);
  });
  agent.runner.RunUntilIdle();
  Require(reply.has_value(), "a call is not answered");
  return std::move(*reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Agent& agent = TheAgent();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string privateIp(input.substr(0, newline));
  const std::string serverInfo(newline == std::string_view::npos ? std::string_view()
                                                                 : input.substr(newline + 1));

  std::error_code error;
  std::filesystem::remove(agent.ConfigPath(), error);
  const MethodResponse reply = CallModifyTunnel(
      agent, EncodableValue(EncodableMap{{"private_ip", privateIp}, {"server_info", serverInfo}}));

  Require(reply.kind == MethodResponse::Kind::kSuccess, "modifyTunnel does not answer success");
  const auto* written = reply.value.GetIf<std::int32_t>();
  Require(written != nullptr && (*written == 0 || *written == 1),
          "modifyTunnel answers neither 1 nor 0");
  if (*written == 0) {
    Require(!std::filesystem::exists(agent.ConfigPath(), error),
            "modifyTunnel answered 0 but wrote conn.conf");
    return 0;
  }
  // What the agent writes, the tunnel service program must read.
  auto text = service_program::ReadConnConf(agent.ConfigPath());
  Require(std::holds_alternative<std::wstring>(text), "conn.conf cannot be read back");
  const auto parsed = service_program::ParseConnConf(std::get<std::wstring>(text));
  if (const auto* refused = std::get_if<service_program::ParseError>(&parsed)) {
    Require(false, "the tunnel service program refuses the agent's conn.conf: " + refused->message);
  }
  const auto& config = std::get<service_program::TunnelDefinition>(parsed).config;
  Require(agent::Narrow(config.address) == privateIp, "conn.conf holds another address");
  return 0;
}
