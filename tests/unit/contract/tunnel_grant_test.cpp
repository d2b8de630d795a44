/*
 * Checks how the argument of a connect request becomes a typed `TunnelGrant` or a `GrantFault`.
 * The cases start from the good `Argument`: `With` changes one key, `RecordWith` changes one
 * member inside the server record's JSON, and `Map` builds the value that `ReadTunnelGrant` takes.
 * The tests cover the good grant, accepted variations, and malformed grants with the fault each
 * must give, including which fault wins when two are present.
 */
#include "contract/tunnel_grant.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "contract/agent_contract.h"

namespace contract {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
namespace arg = agent_channel::arg;

const std::string kKey = "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=";

// A grant as the window sends it; each case changes one key (nullopt leaves it out).
struct Argument {
  std::optional<std::string> privateIp = "10.7.0.2";
  // JSON text inside a string value, put together from raw pieces around the key. The port in it
  // is a number, while the controller's port and the two switches below travel as text.
  std::optional<std::string> serverInfo = R"({"idx":3,"public_ip":"203.0.113.7","dns":"10.7.0.1",)"
                                          R"("port":51820,"public_key":")" +
                                          kKey + R"("})";
  std::optional<std::string> controller = "192.0.2.1:443";
  std::optional<std::string> blockTraffic = "1";
  std::optional<std::string> allowLocalNetwork = "0";

  // A key set to nullopt is left out of the map, but an empty string is put in, so a case can tell
  // an absent value from an empty one.
  EncodableValue Map() const {
    EncodableMap map;
    const auto put = [&map](const char* key, const std::optional<std::string>& value) {
      if (value) {
        map.emplace(key, *value);
      }
    };
    put(arg::kPrivateIp, privateIp);
    put(arg::kServerInfo, serverInfo);
    put(arg::kControllerAddress, controller);
    put(arg::kBlockTraffic, blockTraffic);
    put(arg::kAllowLocalNetwork, allowLocalNetwork);
    return map;
  }
};

// The good argument with one change.
template <typename Change>
Argument With(Change change) {
  // Made anew for each call, so no case sees another's change.
  Argument argument;
  change(argument);
  return argument;
}

// The record with one member's JSON text replaced (or left out when `json` is empty).
std::string RecordWith(const std::string& member, const std::string& json) {
  auto record = nlohmann::json::parse(*Argument().serverInfo);
  if (json.empty()) {
    record.erase(member);
  } else {
    // `json` is parsed, so a text value has to bring its own quotes: `"abcd"` with quotes is a
    // string, a bare 0 a number.
    record[member] = nlohmann::json::parse(json);
  }
  return record.dump();
}

// Gives nullopt when the grant was read, so a malformed grant that gets accepted fails the
// comparison with its expected fault.
std::optional<GrantFault> FaultOf(const EncodableValue& argument) {
  const auto read = ReadTunnelGrant(argument);
  const auto* fault = std::get_if<GrantFault>(&read);
  return fault ? std::optional<GrantFault>(*fault) : std::nullopt;
}

// The client address differs from the DNS address, the server from the controller, and one switch
// is on while the other is off, so values read into each other's place would show.
TEST(TunnelGrant, AGoodGrantIsReadIntoTypedValues) {
  const auto read = ReadTunnelGrant(Argument().Map());
  // Fatal, because `std::get` below throws when the variant holds a fault.
  ASSERT_TRUE(std::holds_alternative<TunnelGrant>(read));
  const auto& grant = std::get<TunnelGrant>(read);
  EXPECT_EQ(grant.privateIp, "10.7.0.2");
  EXPECT_EQ(grant.dns, "10.7.0.1");
  EXPECT_EQ(grant.serverPublicKey, kKey);
  EXPECT_EQ(grant.serverHost, "203.0.113.7");
  EXPECT_EQ(grant.serverPort, 51820);
  ASSERT_TRUE(grant.controller.has_value());
  EXPECT_EQ(grant.controller->address, "192.0.2.1");
  EXPECT_EQ(grant.controller->port, 443);
  EXPECT_TRUE(grant.blockTraffic);
  EXPECT_FALSE(grant.allowLocalNetwork);
}

TEST(TunnelGrant, ValuesThatAreAcceptedAndHowTheyRead) {
  struct Case {
    const char* what;
    Argument argument;
    std::uint16_t port;
    std::optional<std::string> controller;  // "address port"
    bool blockTraffic;
    bool allowLocalNetwork;
  };
  // The port 51820.9 reads as 51820. A controller that is absent or empty gives none. The two
  // switches lean opposite ways: just "0" turns the block off, so "off" or a missing value leaves
  // it on, and just "1" lets the local network through, so "1 " with a trailing blank does not.
  const Case cases[] = {
      {"a fraction is cut toward zero",
       With([](Argument& a) { a.serverInfo = RecordWith("port", "51820.9"); }), 51820,
       "192.0.2.1 443", true, false},
      {"the lowest port", With([](Argument& a) { a.serverInfo = RecordWith("port", "1"); }), 1,
       "192.0.2.1 443", true, false},
      {"the highest port", With([](Argument& a) { a.serverInfo = RecordWith("port", "65535"); }),
       65535, "192.0.2.1 443", true, false},
      {"an IPv6 controller", With([](Argument& a) { a.controller = "[2001:db8::1]:8443"; }), 51820,
       "2001:db8::1 8443", true, false},
      {"no controller", With([](Argument& a) { a.controller.reset(); }), 51820, std::nullopt, true,
       false},
      {"an empty controller", With([](Argument& a) { a.controller = ""; }), 51820, std::nullopt,
       true, false},
      {"the block turned off", With([](Argument& a) { a.blockTraffic = "0"; }), 51820,
       "192.0.2.1 443", false, false},
      {"the block on by default", With([](Argument& a) { a.blockTraffic.reset(); }), 51820,
       "192.0.2.1 443", true, false},
      {"the block on for anything but 0", With([](Argument& a) { a.blockTraffic = "off"; }), 51820,
       "192.0.2.1 443", true, false},
      {"the local network let through", With([](Argument& a) { a.allowLocalNetwork = "1"; }), 51820,
       "192.0.2.1 443", true, true},
      {"the local network only for 1", With([](Argument& a) { a.allowLocalNetwork = "1 "; }), 51820,
       "192.0.2.1 443", true, false},
      {"a host name for the server",
       With([](Argument& a) { a.serverInfo = RecordWith("public_ip", R"("vpn-1.example.net")"); }),
       51820, "192.0.2.1 443", true, false},
  };
  for (const Case& c : cases) {
    const auto read = ReadTunnelGrant(c.argument.Map());
    ASSERT_TRUE(std::holds_alternative<TunnelGrant>(read)) << c.what;
    const auto& grant = std::get<TunnelGrant>(read);
    EXPECT_EQ(grant.serverPort, c.port) << c.what;
    // Address and port are joined into one text to compare them together, with nullopt for no
    // controller. The brackets of "[2001:db8::1]:8443" are gone by then, which gives "2001:db8::1
    // 8443".
    EXPECT_EQ(grant.controller ? std::optional<std::string>(grant.controller->address + " " +
                                                            std::to_string(grant.controller->port))
                               : std::nullopt,
              c.controller)
        << c.what;
    EXPECT_EQ(grant.blockTraffic, c.blockTraffic) << c.what;
    EXPECT_EQ(grant.allowLocalNetwork, c.allowLocalNetwork) << c.what;
  }
}

TEST(TunnelGrant, EachKindOfMalformedGrantIsNamed) {
  struct Case {
    const char* what;
    Argument argument;
    GrantFault fault;
  };
  // Makes a grant with one record member replaced; an empty `json` removes the member.
  const auto record = [&](const char* member, std::string json) {
    return With([=](Argument& a) { a.serverInfo = RecordWith(member, json); });
  };
  // An empty client address counts as missing, not as malformed. In the raw record texts `\n` is a
  // JSON escape, so the line break appears once the record is parsed. The port 0.9 is cut to 0 and
  // refused, and 1e300 fits no integer type, so its range has to be judged before any conversion.
  // An IPv6 controller needs brackets, since "2001:db8::1:443" is a valid address by itself and
  // the port could not be told apart.
  const Case cases[] = {
      {"no address", With([](Argument& a) { a.privateIp.reset(); }), GrantFault::kMissing},
      {"an empty address", With([](Argument& a) { a.privateIp = ""; }), GrantFault::kMissing},
      {"no record", With([](Argument& a) { a.serverInfo.reset(); }), GrantFault::kMissing},
      {"a record that is no JSON", With([](Argument& a) { a.serverInfo = "{not json"; }),
       GrantFault::kRecordNotObject},
      {"a record with a comment",
       With([](Argument& a) { a.serverInfo = "/* x */" + *a.serverInfo; }),
       GrantFault::kRecordNotObject},
      {"a record that is no object", With([](Argument& a) { a.serverInfo = "[1,2]"; }),
       GrantFault::kRecordNotObject},
      {"an address with a line break", With([](Argument& a) { a.privateIp = "10.7.0.2\n[Peer]"; }),
       GrantFault::kPrivateIp},
      {"an address that is a name", With([](Argument& a) { a.privateIp = "client.example"; }),
       GrantFault::kPrivateIp},
      {"no dns", record("dns", ""), GrantFault::kDns},
      {"dns as a number", record("dns", "1"), GrantFault::kDns},
      {"dns with a key of its own", record("dns", R"("1.1.1.1\nPostUp = id")"), GrantFault::kDns},
      {"a short public key", record("public_key", R"("abcd")"), GrantFault::kPublicKey},
      {"a host with a line break", record("public_ip", R"("203.0.113.7\nPostUp = id")"),
       GrantFault::kPublicIp},
      {"a host with an equals sign", record("public_ip", R"("a=b")"), GrantFault::kPublicIp},
      {"a host with a port of its own", record("public_ip", R"("203.0.113.7:53")"),
       GrantFault::kPublicIp},
      {"no port", record("port", ""), GrantFault::kPort},
      {"port as text", record("port", R"("51820")"), GrantFault::kPort},
      {"port zero", record("port", "0"), GrantFault::kPort},
      {"port below one once cut", record("port", "0.9"), GrantFault::kPort},
      {"a negative port", record("port", "-1"), GrantFault::kPort},
      {"port above 65535", record("port", "65536"), GrantFault::kPort},
      {"port far above", record("port", "1e300"), GrantFault::kPort},
      {"a controller without a port", With([](Argument& a) { a.controller = "192.0.2.1"; }),
       GrantFault::kControllerAddress},
      {"a controller port that is no number",
       With([](Argument& a) { a.controller = "192.0.2.1:4x3"; }), GrantFault::kControllerAddress},
      {"a controller port of 0", With([](Argument& a) { a.controller = "192.0.2.1:0"; }),
       GrantFault::kControllerAddress},
      {"a controller port too high", With([](Argument& a) { a.controller = "192.0.2.1:123456"; }),
       GrantFault::kControllerAddress},
      {"a controller by name", With([](Argument& a) { a.controller = "api.example:443"; }),
       GrantFault::kControllerAddress},
      {"an IPv6 controller without brackets",
       With([](Argument& a) { a.controller = "2001:db8::1:443"; }), GrantFault::kControllerAddress},
      {"a bracketed IPv4 controller", With([](Argument& a) { a.controller = "[192.0.2.1]:443"; }),
       GrantFault::kControllerAddress},
      {"a controller with a line break",
       With([](Argument& a) { a.controller = "192.0.2.1:443\n"; }), GrantFault::kControllerAddress},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FaultOf(c.argument.Map()), c.fault) << c.what;
  }
  // A bare text holds no keys, so it is reported like a grant whose values are absent.
  EXPECT_EQ(FaultOf(EncodableValue("10.7.0.2")), GrantFault::kMissing) << "not a map";
  // A number in place of the address counts as missing too, and it is reported ahead of the
  // members that the empty record lacks.
  EXPECT_EQ(FaultOf(EncodableMap{{arg::kPrivateIp, 7}, {arg::kServerInfo, "{}"}}),
            GrantFault::kMissing)
      << "an address that is no text";
  // Members are checked in the configuration's order, whatever is wrong with the later ones.
  auto twoBad = nlohmann::json::parse(RecordWith("port", "0"));
  // The record now has port 0 and no DNS member; the DNS fault is expected because that member is
  // checked first.
  twoBad.erase("dns");
  Argument both;
  // Turned back into text, the form in which the record travels in the argument.
  both.serverInfo = twoBad.dump();
  EXPECT_EQ(FaultOf(both.Map()), GrantFault::kDns);
}

}  // namespace
}  // namespace contract
