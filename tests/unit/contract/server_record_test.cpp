/*
 * Checks which member of a server record is reported as unfit for the configuration. A test
 * changes members of a good `Record`, and `FindInvalid` runs the narrow and the wide check on it
 * and compares their answers before the result is matched with the expected field.
 */
#include "contract/server_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace contract {
namespace {

// The defaults form a valid record, so the one member that a case changes decides the outcome.
struct Record {
  std::string dns = "1.1.1.1";
  std::string publicKey = "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=";
  std::string publicIp = "203.0.113.7";
  std::string port = "51820";
};

std::wstring Wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

// Checks the record narrow and wide; both must name the same field.
std::optional<ServerField> FindInvalid(const Record& r) {
  const auto narrow =
      FindInvalidServerField(ServerRecordValues{r.dns, r.publicKey, r.publicIp, r.port});
  const std::wstring dns = Wide(r.dns), key = Wide(r.publicKey), ip = Wide(r.publicIp),
                     port = Wide(r.port);
  // Does not end the test: the narrow answer is still returned and compared with the expected one.
  EXPECT_EQ(narrow, FindInvalidServerField(WideServerRecordValues{dns, key, ip, port}))
      << "narrow and wide disagree";
  return narrow;
}

TEST(ServerRecord, NamesTheFirstMemberTheConfigurationWouldRefuse) {
  struct Case {
    // A pointer to member, so that one table can change whichever field a row names.
    std::string Record::*member;
    std::string value;
    std::optional<ServerField> invalid;
  };
  // The key ending in "h=" has the right length and alphabet. Its 43 characters carry 258 bits for
  // a 256-bit key, and "h" sets one of the two spare bits, where "g" leaves them zero.
  const Case cases[] = {
      {&Record::dns, "1.1.1.1, 8.8.8.8", std::nullopt},
      {&Record::publicIp, "vpn-1.example.net", std::nullopt},
      {&Record::publicIp, "2001:db8::7", std::nullopt},
      {&Record::port, "1", std::nullopt},
      {&Record::port, "65535", std::nullopt},
      {&Record::dns, "1.1.1.1\r\nPostUp = id", ServerField::kDns},
      {&Record::dns, "", ServerField::kDns},
      {&Record::dns, "dns.example", ServerField::kDns},
      {&Record::publicKey, "abcd", ServerField::kPublicKey},
      {&Record::publicKey, "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dh=", ServerField::kPublicKey},
      {&Record::publicIp, "203.0.113.7\nPostUp = id", ServerField::kPublicIp},
      {&Record::publicIp, "[::1]", ServerField::kPublicIp},
      {&Record::port, "0", ServerField::kPort},
      {&Record::port, "70000", ServerField::kPort},
      {&Record::port, "-1", ServerField::kPort},
  };
  for (const auto& c : cases) {
    Record record;
    record.*c.member = c.value;
    EXPECT_EQ(FindInvalid(record), c.invalid) << c.value;
  }
}

// The changes add up: the port and the host are bad at first and the host is named, then the DNS
// value is bad too and is named before both.
TEST(ServerRecord, OnlyTheFirstOfSeveralBadMembersIsNamed) {
  Record record;
  record.port = "0";
  record.publicIp = "a b";
  EXPECT_EQ(FindInvalid(record), ServerField::kPublicIp);
  record.dns = "\n";
  EXPECT_EQ(FindInvalid(record), ServerField::kDns);
}

TEST(ServerRecord, FieldsAreNamedByTheirJsonKeys) {
  // The keys are written out, so a renamed one fails here.
  EXPECT_EQ(ServerFieldKey(ServerField::kDns), "dns");
  EXPECT_EQ(ServerFieldKey(ServerField::kPublicKey), "public_key");
  EXPECT_EQ(ServerFieldKey(ServerField::kPublicIp), "public_ip");
  EXPECT_EQ(ServerFieldKey(ServerField::kPort), "port");
}

}  // namespace
}  // namespace contract
