/*
 * Raises and lowers the firewall rules by piping generated scripts to the nft tool, and keeps them
 * in step with the local network. When a raised block lets that network through, Raise stores the
 * rules and networks and starts an address watch, whose callback Follow reloads the block if the
 * networks differ. `local_` must be set for as long as `addresses_` exists, since Follow
 * dereferences it.
 */
#include "service/posix/nft_traffic_block.h"

#include <utility>

#include "service/posix/tool_run.h"
#include "service/posix/traffic_block_ruleset.h"

namespace service::posix {
namespace {

// For the log lines only; the set's order makes the text the same for equal networks.
std::string Listed(const LocalNetworks& networks) {
  std::string text;
  for (const std::string& network : networks) {
    text += (text.empty() ? "" : ", ") + network;
  }
  return text.empty() ? "none" : text;
}

}  // namespace

NftTrafficBlock::NftTrafficBlock(agent::posix::EpollLoop& loop, ServiceLog& log,
                                 std::filesystem::path nft)
    : loop_(loop), log_(log), nft_(std::move(nft)) {}

bool NftTrafficBlock::Raise(const BlockRules& rules, std::string& error) {
  LocalNetworks networks;
  if (rules.allowLocalNetwork) {
    networks = ReadLocalNetworks(rules.interfaceName);
  }
  // A failed load returns before the members change, so an earlier block goes on being followed
  // with its own rules.
  if (!LoadBlock(rules, networks, error)) {
    return false;
  }
  if (!rules.allowLocalNetwork) {
    // The watch goes first, as its callback needs `local_`.
    addresses_.reset();
    local_.reset();
    return true;
  }
  log_.Info() << "the traffic block lets the local network through: " << Listed(networks);
  local_ = rules;
  networks_ = std::move(networks);
  // Raising again keeps the running watch; Follow reads the new rules through `local_`.
  if (!addresses_) {
    addresses_ = std::make_unique<AddressChangeWatch>(loop_, [this] { Follow(); });
  }
  return true;
}

// Following stops even if the load then fails, so an address change cannot raise the block again.
bool NftTrafficBlock::Lower(std::string& error) {
  addresses_.reset();
  local_.reset();
  return Load(LowerRuleset(), error);
}

void NftTrafficBlock::Follow() {
  LocalNetworks now = ReadLocalNetworks(local_->interfaceName);
  // Many address changes leave the prefixes alone, such as a second address in the same network;
  // nft is not run for those.
  if (now == networks_) {
    return;
  }
  std::string error;
  if (!LoadBlock(*local_, now, error)) {
    // The block stays as it was: closed to what is new, open to what was there.
    log_.Error() << "the traffic block could not follow the local network: " << error;
    return;
  }
  log_.Info() << "the local network changed; the traffic block lets through: " << Listed(now);
  networks_ = std::move(now);
}

bool NftTrafficBlock::LoadBlock(const BlockRules& rules, const LocalNetworks& networks,
                                std::string& error) const {
  const auto script = BlockRuleset(rules, networks, OtherDns::kRedirect, error);
  if (!script) {
    return false;
  }
  const bool loaded = Load(*script, error);
  // The second try below is made only when the local network is not let through; otherwise the
  // first error goes back to the caller.
  if (loaded || rules.allowLocalNetwork) {
    return loaded;
  }
  // Redirecting DNS needs the kernel's NAT. Without it the block still rises, and queries to
  // other servers are refused: a lookup routed to one may then wait for its time-out.
  const std::string withoutNat = error;
  // From here `error` belongs to the second try, and stays empty if that one succeeds; the first
  // reason goes to the warning.
  error.clear();
  const auto refusing = BlockRuleset(rules, networks, OtherDns::kRefuse, error);
  if (!refusing || !Load(*refusing, error)) {
    return false;
  }
  log_.Warning() << "DNS to other servers is refused, not redirected to the tunnel's: "
                 << withoutNat;
  return true;
}

bool NftTrafficBlock::Load(const std::string& script, std::string& error) const {
  // "-f -" makes nft read the script from standard input. It applies a script as one transaction,
  // so refused rules leave the loaded ones in place.
  const ToolResult result = RunTool({nft_.string(), "-f", "-"}, script);
  if (!result.succeeded) {
    error = result.ran ? "nft refused the rules: " + result.output : result.output;
  }
  return result.succeeded;
}

}  // namespace service::posix
