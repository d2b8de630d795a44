/*
 * Checks how a configuration is filled up with generated servers that borrow the connection data
 * of the configured ones. The first test goes through a JSON file and LoadDemoConfig, so it covers
 * the count's limits as well as the resulting list. The second calls GeneratedCountries and
 * GenerateServers directly, for the flag pictures and the numbering.
 */
#include "tools/demo_controller/generated_servers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "contract/server_record.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

json Server(const std::string& idx, const std::string& name, const std::string& country, int port,
            const std::string& key, const std::string& interfaceName) {
  return {{"idx", idx},
          {"server_name", name},
          {"country_code", country},
          {"public_ip", "10.200.0.1"},
          {"dns", "10.77.0.1"},
          {"port", port},
          {"public_key", key},
          {"server_status", 4},
          {"interface", interfaceName}};
}

// Loads a two-server configuration after laying `extra` over its top-level keys; a key given in
// `extra` replaces the one here as a whole.
demo::DemoConfig Load(const test_support::TempDir& folder, const json& extra) {
  json root = {
      {"certificate", "server.crt"},
      {"private_key", "server.key"},
      {"lease_file", "leases.json"},
      {"servers",
       {Server("1", "Seoul", "kr", 51820, "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=", "wga"),
        Server("2", "Tokyo", "jp", 51821, "dGhpcyBpcyB0aGUgc2VydmVyJ3MgcHVibGljIGtleSE=", "wgb")}}};
  root.update(extra);
  const auto file = folder / "controller.json";
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before LoadDemoConfig opens the file.
  std::ofstream(file) << root.dump();
  return demo::LoadDemoConfig(file, "1.0.0");
}

TEST(GeneratedServers, FollowTheConfiguredOnesWithOwnIdxAndNameOverTheCountriesOnRealServers) {
  const test_support::TempDir folder;
  // 0 must leave just the configured servers, 1 is the smallest addition, and 5000 is enough to go
  // through the whole country list.
  for (const int count : {0, 1, 5000}) {
    SCOPED_TRACE(count);
    const demo::DemoConfig config = Load(folder, {{"generated_servers", count}});
    ASSERT_EQ(config.servers.size(), 2u + static_cast<std::size_t>(count));
    EXPECT_EQ(config.servers[0].serverName, "Seoul") << "the configured servers come first";
    EXPECT_EQ(config.servers[1].serverName, "Tokyo");

    std::set<std::string> idxs, names, countries;
    for (std::size_t i = 0; i < config.servers.size(); ++i) {
      const demo::ServerEntry& server = config.servers[i];
      idxs.insert(server.idx);
      names.insert(server.serverName);
      countries.insert(server.countryCode);
      // Alternately on the first and the second real server, all of its connection data kept.
      const demo::ServerEntry& real = config.servers[i % 2];
      EXPECT_EQ(server.publicIp, real.publicIp);
      EXPECT_EQ(server.port, real.port) << server.idx;
      EXPECT_EQ(server.publicKey, real.publicKey);
      EXPECT_EQ(server.interfaceName, real.interfaceName);
      EXPECT_EQ(server.dns, real.dns);
      // The contract check takes its fields as text, so the port is converted first.
      const std::string port = std::to_string(server.port);
      EXPECT_FALSE(
          contract::FindInvalidServerField({server.dns, server.publicKey, server.publicIp, port}))
          << server.idx;
      EXPECT_GE(server.serverStatus, 0);
      EXPECT_LE(server.serverStatus, 5);
      EXPECT_EQ(server.countryCode.size(), 2u);
    }
    EXPECT_EQ(idxs.size(), config.servers.size()) << "every idx is its own";
    EXPECT_EQ(names.size(), config.servers.size()) << "every name is its own";
    if (count == 5000) {
      // The set also holds the configured kr and jp, so the sizes agree only if the generated list
      // has these two as well.
      EXPECT_EQ(countries.size(), demo::GeneratedCountries().size()) << "every country used";
      // The configured servers use idx 1 and 2, so the first generated one gets 3; it lies on
      // Seoul and takes that name with a number.
      EXPECT_EQ(config.servers[2].idx, "3");
      EXPECT_EQ(config.servers[2].serverName, "Seoul 1");
    }
  }
  // One below the range, one above it and one of the wrong type: loading must throw rather than
  // clamp the value or ignore it.
  for (const json& bad : {json(-1), json(demo::kMaxGeneratedServers + 1), json("many")}) {
    EXPECT_ANY_THROW(Load(folder, {{"generated_servers", bad}})) << bad;
  }
}

TEST(GeneratedServers, SpreadOverTheIsoCountriesThatHaveAFlag) {
  const auto countries = demo::GeneratedCountries();
  EXPECT_GE(countries.size(), 240u);
  // A code listed twice would make the set smaller than the list.
  const std::set<std::string_view> distinct(countries.begin(), countries.end());
  EXPECT_EQ(distinct.size(), countries.size());
  const std::filesystem::path flags =
      std::filesystem::path(TARVONETH_APP_ASSETS_DIR) / "icons/flags/png";
  for (const std::string_view code : countries) {
    EXPECT_TRUE(std::filesystem::exists(flags / (std::string(code) + ".png"))) << code;
  }
  // Numbered after the highest numeric idx, whatever the others are called.
  demo::ServerEntry named;
  named.idx = "seoul";
  demo::ServerEntry numbered;
  numbered.idx = "41";
  // "seoul" is no number and is passed over, so 41 is the highest and the new ones are 42 and 43.
  const auto servers = demo::GenerateServers({named, numbered}, 2);
  ASSERT_EQ(servers.size(), 2u);
  EXPECT_EQ(servers[0].idx, "42");
  EXPECT_EQ(servers[1].idx, "43");
  // Without a real server to lie on, none is generated, whatever the count.
  EXPECT_TRUE(demo::GenerateServers({}, 10).empty());
}

}  // namespace
