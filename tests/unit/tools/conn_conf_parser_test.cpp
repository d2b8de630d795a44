/*
 * Checks ParseConnConf against one golden text and small edits of it. The golden text must parse
 * and come out of FormatWgQuickConfig in wg-quick's form, while the altered texts must give a
 * ParseError whose message points at the fault. A last test makes sure that such a message names
 * the private key's field without repeating its value.
 */
#include "conn_conf_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agent/wide_text.h"

namespace service_program {
namespace {

const std::wstring kGolden =
    L"[Interface]\nAddress = 10.7.0.2\nPrivateKey = yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=\n"
    L"ListenPort = 51820\nDNS = 1.1.1.1\n[Peer]\n"
    L"PublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n"
    L"Endpoint = 203.0.113.7:51820\nAllowedIPs = 0.0.0.0/0";

// Changes the first occurrence only. `from` must occur in the text: otherwise find gives npos and
// replace throws std::out_of_range, so an edit that no longer matches kGolden fails its test
// instead of passing the text on unchanged.
std::wstring Replace(std::wstring text, const std::wstring& from, const std::wstring& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

TEST(ConnConfParser, ReadsTheClientsFileIntoAWgQuickConfiguration) {
  const auto parsed = ParseConnConf(kGolden);
  ASSERT_TRUE(std::holds_alternative<TunnelDefinition>(parsed))
      << std::get<ParseError>(parsed).message;
  const auto& definition = std::get<TunnelDefinition>(parsed);
  EXPECT_EQ(definition.config.endpointHost, L"203.0.113.7");
  EXPECT_EQ(definition.config.endpointPort, L"51820");
  // The output is not the input's order: PrivateKey and ListenPort move ahead of Address, and
  // FwMark and PersistentKeepalive appear although kGolden has neither.
  EXPECT_EQ(FormatWgQuickConfig(definition),
            "[Interface]\nPrivateKey = yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=\n"
            "ListenPort = 51820\nFwMark = 29814\nAddress = 10.7.0.2\nDNS = 1.1.1.1\n\n[Peer]\n"
            "PublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n"
            "Endpoint = 203.0.113.7:51820\nAllowedIPs = 0.0.0.0/0\nPersistentKeepalive = 25\n");

  // The brackets stay part of endpointHost; without them the same address is refused, as the "bare
  // IPv6 endpoint" case below shows.
  const auto bracketed = ParseConnConf(Replace(kGolden, L"203.0.113.7", L"[2001:db8::1]"));
  ASSERT_TRUE(std::holds_alternative<TunnelDefinition>(bracketed));
  EXPECT_EQ(std::get<TunnelDefinition>(bracketed).config.endpointHost, L"[2001:db8::1]");
}

TEST(ConnConfParser, RefusesAnythingButTheNineLines) {
  struct Case {
    const char* what;
    std::wstring text;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"extra key", Replace(kGolden, L"DNS = 1.1.1.1\n", L"DNS = 1.1.1.1\nMTU = 1280\n"),
       "unknown key \"MTU\""},
      {"PostUp", Replace(kGolden, L"DNS = 1.1.1.1\n", L"DNS = 1.1.1.1\nPostUp = touch /x\n"),
       "unknown key \"PostUp\""},
      {"duplicate section", kGolden + L"\n[Peer]", "section out of place or repeated"},
      {"duplicate key", Replace(kGolden, L"DNS = 1.1.1.1\n", L"DNS = 1.1.1.1\nDNS = 8.8.8.8\n"),
       "duplicate key \"DNS\""},
      {"bad key length", Replace(kGolden, L"Dg=", L"D="), "bad value for PublicKey"},
      {"CR line ends", Replace(kGolden, L"\n[Peer]", L"\r\n[Peer]"), "control"},
      {"missing key", Replace(kGolden, L"DNS = 1.1.1.1\n", L""), "lacks DNS"},
      {"final line break", kGolden + L"\n", "not a key = value line"},
      {"bare IPv6 endpoint", Replace(kGolden, L"203.0.113.7", L"2001:db8::1"),
       "bad value for Endpoint"},
      {"key outside a section", L"Address = 10.7.0.2\n" + kGolden, "not a key = value line"},
      {"empty file", L"", "not a key = value line"},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseConnConf(c.text);
    ASSERT_TRUE(std::holds_alternative<ParseError>(parsed)) << c.what;
    // Compares a part of the message, so its other wording may change; `what` tells which case
    // failed.
    EXPECT_THAT(std::get<ParseError>(parsed).message, ::testing::HasSubstr(c.message)) << c.what;
  }
}

TEST(ConnConfParser, NeverQuotesThePrivateKey) {
  // The golden key without its last "k": 43 characters instead of 44, so it is refused for its
  // length while still being nearly the whole key.
  const std::wstring badKey = L"yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBm=";
  const auto parsed =
      ParseConnConf(Replace(kGolden, L"yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=", badKey));
  ASSERT_TRUE(std::holds_alternative<ParseError>(parsed));
  EXPECT_THAT(std::get<ParseError>(parsed).message, ::testing::HasSubstr("PrivateKey"));
  EXPECT_THAT(std::get<ParseError>(parsed).message,
              ::testing::Not(::testing::HasSubstr(agent::Narrow(badKey))));
}

}  // namespace
}  // namespace service_program
