// The agent channel's cost: a "getLastServerInfo" round trip through the messenger, the codec
// and the handler in one process, the same round trip over the service's socket (as the window
// makes it to tarvonethd), and the codec's throughput on a typical "modifyTunnel" argument.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>

#include "agent/agent_channel.h"
#include "agent/posix/epoll_loop.h"
#include "agent/posix/file_key_store.h"
#include "agent/posix/service_supervisor.h"
#include "agent/posix/supervisor_state_waiter.h"
#include "contract/agent_contract.h"
#include "engine/method_channel.h"
#include "engine/queued_messenger.h"
#include "engine/standard_codec.h"
#include "engine/standard_method_codec.h"
#include "engine/testing/manual_task_runner.h"

#ifdef TARVONETH_SOCKET_ROUND_TRIP
#include "service/support/frame_client.h"
#include "service/support/service_process.h"
#endif

namespace {

class NullDebugOutput final : public agent::DebugOutput {
 public:
  void Write(std::wstring_view) override {}
};

void BM_GetLastServerInfoRoundTrip(benchmark::State& state) {
  engine::testing::ManualTaskRunner runner;
  engine::QueuedMessenger messenger(runner);
  std::ostringstream console;
  NullDebugOutput debugger;
  agent::Diagnostics out(console, debugger);
  // getLastServerInfo never touches the key store; a folder that does not exist is enough.
  agent::posix::FileKeyStore store(std::filesystem::temp_directory_path() / "tarvoneth-bench-none");
  agent::DeviceIdentity identity(store, std::filesystem::temp_directory_path(), out);
  agent::posix::ServiceSupervisor services(std::filesystem::temp_directory_path() /
                                           "tarvoneth-bench-none");
  agent::posix::EpollLoop loop;
  agent::posix::SupervisorStateWaiter waiter(loop, services);
  agent::AgentContext context{out, identity, services, waiter, {}};
  agent::RegisterAgentChannel(messenger, context);
  engine::MethodChannel channel(messenger, contract::agent_channel::kName);

  for (auto _ : state) {
    bool answered = false;
    channel.InvokeMethod(contract::agent_channel::method::kGetLastServerInfo, {},
                         [&](engine::MethodResponse response) {
                           answered = response.kind == engine::MethodResponse::Kind::kSuccess;
                         });
    runner.RunUntilIdle();
    benchmark::DoNotOptimize(answered);
    console.str("");
  }
}
// Repeated, so that the median of the runs is printed beside the mean.
BENCHMARK(BM_GetLastServerInfoRoundTrip)->Repetitions(5)->ReportAggregatesOnly(true);

#ifdef TARVONETH_SOCKET_ROUND_TRIP
// One call framed, sent to the service (its test build, started once), answered and read back.
void BM_SocketRoundTrip(benchmark::State& state) {
  static test_support::ServiceProcess service;
  static const bool started = service.Start();
  if (!started) {
    state.SkipWithError("the service did not start");
    return;
  }
  test_support::FrameClient window(service.socket());
  for (auto _ : state) {
    const auto reply = window.Call(contract::agent_channel::method::kGetLastServerInfo);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_SocketRoundTrip)->Repetitions(5)->ReportAggregatesOnly(true);
#endif

engine::MethodCall ModifyTunnelCall() {
  const std::string server =
      R"({"idx":3,"server_name":"Seoul 1","country_code":"KR","public_ip":"203.0.113.7",)"
      R"("dns":"1.1.1.1","port":51820,"public_key":"xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg="})";
  namespace arg = contract::agent_channel::arg;
  return {contract::agent_channel::method::kModifyTunnel,
          engine::EncodableMap{{arg::kPrivateIp, "10.7.0.2"}, {arg::kServerInfo, server}}};
}

void BM_CodecEncodeCall(benchmark::State& state) {
  const auto call = ModifyTunnelCall();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto encoded = engine::StandardMethodCodec::EncodeMethodCall(call);
    bytes += encoded.size();
    benchmark::DoNotOptimize(encoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_CodecEncodeCall);

void BM_CodecDecodeCall(benchmark::State& state) {
  const auto encoded = engine::StandardMethodCodec::EncodeMethodCall(ModifyTunnelCall());
  for (auto _ : state) {
    auto call = engine::StandardMethodCodec::DecodeMethodCall(encoded);
    benchmark::DoNotOptimize(call);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(encoded.size()));
}
BENCHMARK(BM_CodecDecodeCall);

}  // namespace

BENCHMARK_MAIN();
