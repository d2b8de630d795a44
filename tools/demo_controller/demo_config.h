#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace demo {

// One WireGuard server that the controller lists, with the interface it adds peers to.
struct ServerEntry {
  std::string idx;
  std::string serverName;
  std::string countryCode;
  std::string publicIp;
  std::string dns;
  std::int64_t port = 0;
  std::string publicKey;
  int serverStatus = 0;
  std::string interfaceName;
};

// How one path misbehaves, for tests that need a controller to fail as real ones do. Every
// member is optional; what is not given answers as usual.
struct Fault {
  std::optional<int> status;               // answer with this status (and its reason phrase)
  std::chrono::milliseconds delay{0};      // wait this long before answering
  std::optional<nlohmann::json> envelope;  // answer this JSON in place of the envelope
  std::optional<std::string> body;         // answer these bytes in place of any JSON
  std::optional<std::string> contentType;  // the Content-Type header to send
  bool latin1Body = false;                 // send the body's characters as Latin-1 bytes
};

struct Release {
  std::string version;
  std::string downloadUrl;
};

// The platforms whose releases the controller announces.
inline constexpr const char* kReleasePlatforms[] = {"win", "linux"};

struct DemoConfig {
  std::string listenHost = "127.0.0.1";
  int listenPort = 443;  // 0: any free port, reported on standard output
  std::filesystem::path certificate;
  std::filesystem::path privateKey;
  std::filesystem::path leaseFile;
  std::string addressPool = "10.77.0.0/24";
  std::string wgProgram = "wg";
  std::string ipProgram;  // routes each peer's address to its interface; empty: none
  // What "agents/version/<platform>" announces, by platform ("win", "linux"); an empty download
  // URL stands for this controller's own "download/<platform>" page.
  std::map<std::string, Release> releases{{"win", {}}, {"linux", {}}};
  std::optional<std::filesystem::path> requestLog;
  std::vector<ServerEntry> servers;
  std::map<std::string, Fault> faults;  // by path without the leading "/" ("" is the root page)
};

// The most servers "generated_servers" may add: a long list, still quick to serve.
inline constexpr int kMaxGeneratedServers = 100000;

// Reads the configuration file; paths in it are taken relative to the file's folder. Throws
// std::runtime_error with the reason when the file is not a valid configuration.
DemoConfig LoadDemoConfig(const std::filesystem::path& file, const std::string& defaultVersion);

}  // namespace demo
