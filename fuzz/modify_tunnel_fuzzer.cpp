// "modifyTunnel" as the app calls it: the granted address and the chosen server's record (the
// controller's JSON) in a map, encoded, sent over the agent channel and answered there. The
// input is the address, a line break, then the record. A call answers 1 or 0 and nothing
// else; 1 leaves a conn.conf that the tunnel service program accepts, 0 leaves none. What it
// prints are its own lines only: the record's text adds none.
#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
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
#include "contract/agent_contract.h"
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
    // A fixed key, so that every run's conn.conf files hold the same text.
    static constexpr std::array<std::uint8_t, randombytes_SEEDBYTES> kSeed{1};
    ::randombytes_buf_deterministic(privateKey.data(), privateKey.size(), kSeed.data());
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
  std::ostringstream console;
  fuzz_support::NoDebugOutput debugger;
  agent::Diagnostics out{console, debugger};
  agent::posix::FileKeyStore store{home / "TRVPN"};
  agent::posix::ServiceSupervisor services{state.path()};
  // No key library lies in the state folder: the stored pair is all there is.
  agent::DeviceIdentity identity{store, state.path(), out};
  agent::TunnelSettings settings{program.path(), logs.path()};
  // "modifyTunnel" never waits for the service; the waiter is there because the context has one.
  agent::posix::EpollLoop loop;
  agent::posix::SupervisorStateWaiter waiter{loop, services};
  agent::AgentContext context{out, identity, services, waiter, settings};
  engine::testing::ManualTaskRunner runner;
  engine::QueuedMessenger messenger{runner};
};

Agent& TheAgent() {
  static Agent agent;
  return agent;
}

MethodResponse CallModifyTunnel(Agent& agent, EncodableValue argument) {
  std::optional<MethodResponse> reply;
  engine::MethodChannel channel(agent.messenger, contract::agent_channel::kName);
  channel.InvokeMethod(contract::agent_channel::method::kModifyTunnel, std::move(argument),
                       [&reply](MethodResponse response) {
                         Require(!reply, "a call is answered twice");
                         reply = std::move(response);
                       });
  agent.runner.RunUntilIdle();
  Require(reply.has_value(), "a call is not answered");
  return std::move(*reply);
}

// The console lines of a call, in this order and each at most once: "server info : " and the
// record as JSON, when the record is a JSON object; the label "INTERFACE" and its values and
// the label "Peer" and its values, when the values passed the check; "dir : " and the file's
// path. A written file has them all. Nothing else, and no carriage return.
void CheckConsole(const std::string& console, std::int32_t written) {
  Require(console.find('\r') == std::string::npos, "a console line holds a carriage return");
  std::istringstream in(console);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  std::size_t next = 0;
  const bool info = next < lines.size() && lines[next].starts_with("server info : {");
  next += info ? 1 : 0;
  const bool peer =
      next + 3 < lines.size() && lines[next] == "INTERFACE" && lines[next + 2] == "Peer";
  next += peer ? 4 : 0;
  const bool dir = next < lines.size() && lines[next].starts_with("dir : ");
  next += dir ? 1 : 0;
  Require(next == lines.size(), "modifyTunnel printed a line that is not one of its own");
  Require(written == 0 || (info && peer && dir), "modifyTunnel wrote conn.conf without its lines");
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
  agent.console.str("");
  namespace arg = contract::agent_channel::arg;
  const MethodResponse reply = CallModifyTunnel(
      agent,
      EncodableValue(EncodableMap{{arg::kPrivateIp, privateIp}, {arg::kServerInfo, serverInfo}}));

  Require(reply.kind == MethodResponse::Kind::kSuccess, "modifyTunnel does not answer success");
  const auto* written = reply.value.GetIf<std::int32_t>();
  Require(written != nullptr && (*written == 0 || *written == 1),
          "modifyTunnel answers neither 1 nor 0");
  CheckConsole(agent.console.str(), *written);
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
