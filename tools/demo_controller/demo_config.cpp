/*
 * Reads a JSON file into a DemoConfig, filling in defaults for optional keys and rejecting some
 * values before anything uses them. LoadDemoConfig reads the global settings first, then the
 * servers, then the generated servers that build on them, and last the faults. Errors from the
 * JSON library are rethrown with the file's name in front, while the range checks' own errors pass
 * through unchanged.
 */
#include "tools/demo_controller/demo_config.h"

#include <fstream>
#include <regex>
#include <stdexcept>

#include "tools/demo_controller/generated_servers.h"

namespace demo {

namespace {

using nlohmann::json;

// With the base /etc/demo, "leases.json" becomes /etc/demo/leases.json, and an absolute path is
// kept as given.
std::filesystem::path Resolve(const std::filesystem::path& base, const std::string& path) {
  const std::filesystem::path given(path);
  return given.is_absolute() ? given : base / given;
}

// It is a key's presence that sets a member, not its value: "body": "" replaces the answer with an
// empty one, while leaving the key out keeps the usual body.
Fault ReadFault(const json& entry) {
  Fault fault;
  if (entry.contains("status")) {
    fault.status = entry.at("status").get<int>();
    if (*fault.status < 100 || *fault.status > 599) {
      throw std::runtime_error("fault status out of range");
    }
  }
  if (entry.contains("delay_ms")) {
    const int delay = entry.at("delay_ms").get<int>();
    // Bounded, so that a test can never leave a worker asleep for long.
    if (delay < 0 || delay > 60000) {
      throw std::runtime_error("delay_ms must lie between 0 and 60000");
    }
    fault.delay = std::chrono::milliseconds(delay);
  }
  if (entry.contains("envelope")) {
    fault.envelope = entry.at("envelope");
  }
  if (entry.contains("body")) {
    fault.body = entry.at("body").get<std::string>();
  }
  if (entry.contains("content_type")) {
    fault.contentType = entry.at("content_type").get<std::string>();
  }
  fault.latin1Body = entry.value("latin1_body", false);
  return fault;
}

ServerEntry ReadServer(const json& entry) {
  // No leading "-": the name goes into an argument vector, where it would read as an option.
  static const std::regex interfaceName("[A-Za-z0-9_][A-Za-z0-9_=+.-]{0,14}");
  ServerEntry server;
  // at() throws a json::exception for a missing key, which LoadDemoConfig turns into its own
  // error. Only server_status may be left out, and then counts as 0.
  server.idx = entry.at("idx").get<std::string>();
  server.serverName = entry.at("server_name").get<std::string>();
  server.countryCode = entry.at("country_code").get<std::string>();
  server.publicIp = entry.at("public_ip").get<std::string>();
  server.dns = entry.at("dns").get<std::string>();
  server.port = entry.at("port").get<std::int64_t>();
  server.publicKey = entry.at("public_key").get<std::string>();
  server.serverStatus = entry.value("server_status", 0);
  server.interfaceName = entry.at("interface").get<std::string>();
  // The whole name must match: one first character and up to 14 more, so at most 15, the longest
  // interface name Linux takes.
  if (!std::regex_match(server.interfaceName, interfaceName)) {
    throw std::runtime_error("not an interface name: " + server.interfaceName);
  }
  return server;
}

}  // namespace

DemoConfig LoadDemoConfig(const std::filesystem::path& file, const std::string& defaultVersion) {
  std::ifstream in(file);
  if (!in) {
    throw std::runtime_error("cannot read " + file.string());
  }
  // Made absolute first, since a bare file name such as "demo.json" has an empty parent path.
  const std::filesystem::path base = std::filesystem::absolute(file).parent_path();
  try {
    const json root = json::parse(in);
    DemoConfig config;
    const std::string listen = root.value("listen", "127.0.0.1:443");
    // The last colon separates the port, so a host that holds colons itself stays whole:
    // "[::1]:8443" splits into "[::1]" and "8443".
    const auto colon = listen.rfind(':');
    if (colon == std::string::npos) {
      throw std::runtime_error("listen must be host:port");
    }
    config.listenHost = listen.substr(0, colon);
    config.listenPort = std::stoi(listen.substr(colon + 1));
    config.certificate = Resolve(base, root.at("certificate").get<std::string>());
    config.privateKey = Resolve(base, root.at("private_key").get<std::string>());
    config.leaseFile = Resolve(base, root.at("lease_file").get<std::string>());
    // The fallback is the member's own initial value, so these defaults are kept only in the
    // DemoConfig declaration.
    config.addressPool = root.value("address_pool", config.addressPool);
    config.wgProgram = root.value("wg_program", config.wgProgram);
    config.ipProgram = root.value("ip_program", config.ipProgram);
    // "version" and "download_url" serve every platform; "releases" sets one platform's own.
    const json releases = root.value("releases", json::object());
    for (const char* platform : kReleasePlatforms) {
      const json own = releases.value(platform, json::object());
      // The platform's own value wins, then the top-level one, then the default. With "version"
      // 1.2.0 at the top and 1.3.0 under "linux", win announces 1.2.0 and linux 1.3.0.
      config.releases[platform] = {
          own.value("version", root.value("version", defaultVersion)),
          own.value("download_url", root.value("download_url", "")),
      };
    }
    if (root.contains("request_log")) {
      config.requestLog = Resolve(base, root.at("request_log").get<std::string>());
    }
    for (const json& server : root.at("servers")) {
      config.servers.push_back(ReadServer(server));
    }
    // A long list for the window, made from the servers above.
    const int generated = root.value("generated_servers", 0);
    if (generated < 0 || generated > kMaxGeneratedServers) {
      throw std::runtime_error("generated_servers must lie between 0 and " +
                               std::to_string(kMaxGeneratedServers));
    }
    // The range expression is evaluated once, before the first push_back, so servers appended here
    // do not serve as input for more.
    for (ServerEntry& server :
         GenerateServers(config.servers, static_cast<std::size_t>(generated))) {
      config.servers.push_back(std::move(server));
    }
    // items() only refers to the object it is called on, so the object needs a name that outlives
    // the loop.
    const json faults = root.value("faults", json::object());
    for (const auto& [path, fault] : faults.items()) {
      config.faults[path] = ReadFault(fault);
    }
    return config;
  } catch (const json::exception& error) {
    throw std::runtime_error(file.string() + ": " + error.what());
  }
}

}  // namespace demo
