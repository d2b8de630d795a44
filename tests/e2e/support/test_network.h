#pragma once

#include <string>
#include <vector>

namespace e2e {

// Runs a program by argument vector and returns its exit status (-1: could not run).
int Run(const std::vector<std::string>& argv);
// Runs a program and returns its standard output; empty when it failed.
std::string Capture(const std::vector<std::string>& argv);

// Two network namespaces made for one test run and always removed again: "server" holds a
// WireGuard peer (wireguard-go) at 10.99.0.1 listening on 192.0.2.1:51820, "client" reaches
// it over a veth pair at 192.0.2.2. Nothing in the machine's own namespace changes.
class TestNetwork {
 public:
  TestNetwork();
  ~TestNetwork();
  TestNetwork(const TestNetwork&) = delete;
  TestNetwork& operator=(const TestNetwork&) = delete;

  // Whether every step of the set-up worked; `error` says which did not.
  bool ready() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  const std::string& serverNamespace() const { return server_; }
  const std::string& clientNamespace() const { return client_; }
  const std::string& serverPublicKey() const { return serverPublicKey_; }
  static constexpr const char* kServerEndpointIp = "192.0.2.1";
  static constexpr const char* kServerTunnelIp = "10.99.0.1";

  // Lets a client key in, with its tunnel address (e.g. "10.99.0.2/32").
  bool AddPeer(const std::string& publicKey, const std::string& allowedIp);

  // Moves the calling thread into a namespace (processes it starts follow).
  static bool EnterNamespace(const std::string& name);

  // The client namespace's interfaces, routes, rules and firewall, to compare before/after.
  std::string ClientState() const;

 private:
  bool Step(const std::vector<std::string>& argv);

  std::string server_;
  std::string client_;
  std::string serverInterface_;
  std::string serverPublicKey_;
  std::string error_;
};

// The machine's own network state (routes, rules, links, resolv.conf), which no test may change.
std::string RootNamespaceState();

}  // namespace e2e
