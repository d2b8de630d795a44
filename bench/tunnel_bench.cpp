// Time from "toggleTunnel" to traffic through the tunnel, and from the stop to the interface
// gone, beside a bare `wg-quick up`/`down` of the same configuration in the same namespaces.
// Root only (it makes its own network namespaces); prints figures, asserts nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include "contract/agent_contract.h"
#include "support/namespace_tools.h"
#include "support/temp_dir.h"
#include "support/test_network.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace method = contract::agent_channel::method;

// The floating-point count keeps the fraction of a millisecond: 1,234,567 ns comes back as
// 1.234567, where an integer duration would give 1.
double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Takes the list by value, so sorting leaves the caller's figures in the order of the rounds. With
// an even count it picks the upper of the two middle values: {9, 3, 5, 7} sorts to 3, 5, 7, 9 and
// index 2 gives 7. An empty list gives 0.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Pings until the answer comes (at most about 10 s); false if it never does.
bool WaitForTraffic(const std::string& clientNamespace) {
  return e2e::InNamespace(clientNamespace, [] {
    for (int i = 0; i < 100; ++i) {
      if (e2e::Ping(1) == "pong") {
        return true;
      }
      // The pause follows a failed ping only, so a first answer is timed without it.
      usleep(100 * 1000);
    }
    return false;
  });
}

bool HasTunnelInterface(const e2e::TestNetwork& network) {
  const std::string links = e2e::Capture({"ip", "-n", network.clientNamespace(), "-brief", "link"});
  return links.find("trv") != std::string::npos &&
         links.find("trvvc") != links.find("trv");  // the veth is "trvvc…"
}

// Milliseconds, one entry per completed round in each list.
struct Figures {
  std::vector<double> up;
  std::vector<double> down;
};

// The run count comes from the up list, which holds for both lists because every round that
// reaches the printout has added one value to each.
void Print(const char* name, const Figures& f) {
  std::printf("%-22s up-to-traffic median %8.1f ms   stop-to-gone median %8.1f ms   (%zu runs)\n",
              name, Median(f.up), Median(f.down), f.up.size());
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is no number, and max lifts that, 0 and negative counts to one run,
  // so the lists are never empty when the medians are taken.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (::geteuid() != 0) {
    std::fprintf(stderr, "tunnel_bench: run as root (it makes network namespaces)\n");
    return 2;
  }
  // Declared before the agent and the server, so it is destroyed after them.
  e2e::TestNetwork network;
  if (!network.ready()) {
    std::fprintf(stderr, "tunnel_bench: %s\n", network.error().c_str());
    return 1;
  }
  e2e::AgentHarness agent(network);
  network.AddPeer(agent.ClientPublicKey(), "10.99.0.2/32");
  e2e::PongServer server(network.serverNamespace());

  Figures viaAgent;
  Figures bare;
  const std::string ns = network.clientNamespace();
  test_support::TempDir folder;
  for (int run = 0; run < runs; ++run) {
    // The configuration is written before the clock starts, so the up figure covers only the
    // toggle and the wait for traffic.
    agent.Call(method::kModifyTunnel, agent.Grant());
    auto start = Clock::now();
    // A toggle that does not answer 1 ends the expression at once, without waiting for traffic.
    const bool up = agent.Call(method::kToggleTunnel) == engine::EncodableValue(std::int32_t{1}) &&
                    WaitForTraffic(ns);
    viaAgent.up.push_back(Milliseconds(Clock::now() - start));
    // Done between the two timed parts, so the copying counts in neither; later rounds use the
    // same copy.
    if (run == 0) {
      // The bare run uses the very configuration the service program wrote.
      for (const auto& entry : std::filesystem::directory_iterator(agent.stateFolder() / "TRVPN")) {
        if (entry.path().extension() == ".conf") {
          // wg-quick names the interface after the file, so this copy comes up as "trvbare".
          std::filesystem::copy_file(entry.path(), folder.path() / "trvbare.conf",
                                     std::filesystem::copy_options::overwrite_existing);
          ::chmod((folder.path() / "trvbare.conf").c_str(), 0600);
        }
      }
    }
    start = Clock::now();
    // The same method stops a tunnel that is up, so this call ends the one started above.
    agent.Call(method::kToggleTunnel);
    while (HasTunnelInterface(network)) {
      usleep(10 * 1000);
    }
    viaAgent.down.push_back(Milliseconds(Clock::now() - start));
    // Checked after the stop, so a tunnel that came up but carried nothing has been told to go
    // down before the program returns.
    if (!up) {
      std::fprintf(stderr, "tunnel_bench: the agent's tunnel carried no traffic\n%s\n",
                   agent.ServiceOutput().c_str());
      return 1;
    }

    const std::string path =
        "PATH=" + agent.programFolder().string() + ":/usr/sbin:/usr/bin:/sbin:/bin";
    // The words before the verb: ip enters the client's namespace, then env sets PATH, with the
    // agent's program folder searched first, and names wireguard-go as the program wg-quick starts
    // when the kernel cannot make the interface.
    const std::vector<std::string> wgQuick = {"ip",
                                              "netns",
                                              "exec",
                                              ns,
                                              "env",
                                              path,
                                              "WG_QUICK_USERSPACE_IMPLEMENTATION=wireguard-go",
                                              "wg-quick"};
    // Appends to a copy, so "up" and "down" each start from the unchanged prefix.
    auto command = [&](const char* verb) {
      std::vector<std::string> words = wgQuick;
      words.push_back(verb);
      words.push_back((folder.path() / "trvbare.conf").string());
      return words;
    };
    start = Clock::now();
    e2e::Capture(command("up"));
    WaitForTraffic(ns);
    bare.up.push_back(Milliseconds(Clock::now() - start));
    start = Clock::now();
    // The figure is the run time of the command itself, with no polling for the interface as in
    // the agent's half.
    e2e::Capture(command("down"));
    bare.down.push_back(Milliseconds(Clock::now() - start));
  }
  Print("agent (toggleTunnel)", viaAgent);
  Print("bare wg-quick", bare);
  // Above 1 means the agent took longer than bare wg-quick.
  std::printf("ratio agent/bare        up %.2f   down %.2f\n",
              Median(viaAgent.up) / Median(bare.up), Median(viaAgent.down) / Median(bare.down));
  return 0;
}
