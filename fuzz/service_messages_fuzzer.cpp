// What the service reads from outside beside its frames, on any bytes: the first byte picks the
// reader. The kernel's netlink datagrams (as a link or route event of the tunnel's interface),
// wireguard-go's answer to "get=1" (the latest handshake), a DNS reply to the health check's
// query, a window's grant (modifyTunnel's argument, as the agent and the service read it) and
// the kernel's address messages (the local networks the traffic block lets through). None may
// crash, read out of bounds or hang; what they give must hold together.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "agent/tunnel_config.h"
#include "contract/agent_contract.h"
#include "contract/tunnel_grant.h"
#include "engine/encodable_value.h"
#include "service/posix/dns_check.h"
#include "service/posix/local_networks.h"
#include "service/posix/network_change.h"
#include "service/posix/uapi_handshake_query.h"
#include "service/traffic_block.h"
#include "support/fuzz_support.h"

namespace {

using fuzz_support::Require;

void ReadNetlink(std::span<const std::uint8_t> bytes) {
  const int index = bytes.empty() ? 0 : bytes[0];
  const auto change = service::posix::ClassifyNetlinkDatagram(bytes, index);
  Require(change == service::posix::NetworkChange::kNone ||
              change == service::posix::NetworkChange::kDefaultRoute ||
              change == service::posix::NetworkChange::kLinkDown ||
              change == service::posix::NetworkChange::kLinkGone,
          "a netlink datagram read as no known change");
}

void ReadHandshake(std::span<const std::uint8_t> bytes) {
  const std::string_view reply(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  static_cast<void>(service::posix::ParseLatestHandshake(reply));
}

void ReadDnsReply(std::span<const std::uint8_t> bytes) {
  const std::uint16_t id =
      bytes.size() >= 2 ? static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]) : std::uint16_t{0};
  static_cast<void>(service::posix::IsDnsReplyTo(bytes, id));
  // The query itself is never taken for its own reply.
  Require(!service::posix::IsDnsReplyTo(service::posix::DnsQuery(id), id),
          "the health check's query was taken for a reply");
}

// The grant as lines: the server record (JSON), the controller's address, the block's switch.
// What the grant takes, the agent's configuration writer must take too, and the traffic block's
// ports are ports.
void ReadGrant(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (lines.size() < 3) {
    const std::size_t end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
  }
  lines.resize(3);
  namespace arg = contract::agent_channel::arg;
  const engine::EncodableMap argument{{arg::kPrivateIp, std::string("10.77.0.2")},
                                      {arg::kServerInfo, lines[0]},
                                      {arg::kControllerAddress, lines[1]},
                                      {arg::kBlockTraffic, lines[2]}};
  const auto read = contract::ReadTunnelGrant(argument);
  const auto* grant = std::get_if<contract::TunnelGrant>(&read);
  if (grant == nullptr) {
    return;
  }
  Require(grant->serverPort >= 1, "a grant with port 0");
  Require(!grant->controller || grant->controller->port >= 1, "a controller with port 0");
  Require(grant->controller.has_value() == !lines[1].empty(), "a controller's address was lost");
  Require(!agent::FindInvalidField(agent::TunnelConfigOf(*grant, L"")).has_value(),
          "the configuration writer refuses a value the grant took");
  const auto rules = service::BlockRulesFor(*grant, "trv00000000");
  Require(rules.endpointPort == grant->serverPort, "the block got another port");
}

void ReadAddresses(std::span<const std::uint8_t> bytes) {
  service::posix::LocalNetworks networks;
  service::posix::AddLocalNetworks(bytes, {1}, networks);
  for (const std::string& network : networks) {
    Require(network.find('/') != std::string::npos, "a local network that is no prefix");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  switch (data[0] % 5) {
    case 0:
      ReadNetlink(bytes);
      break;
    case 1:
      ReadHandshake(bytes);
      break;
    case 2:
      ReadDnsReply(bytes);
      break;
    case 3:
      ReadGrant(bytes);
      break;
    default:
      ReadAddresses(bytes);
      break;
  }
  return 0;
}
