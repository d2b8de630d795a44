#include "service/posix/tunnel_leftovers.h"

#include <net/if.h>

#include <utility>
#include <vector>

#include "service/posix/tool_run.h"

namespace service::posix {
namespace {

// wg-quick adds one rule of each kind per family and tunnel; a few more are the leftovers of
// earlier runs.
constexpr int kMostRules = 8;

}  // namespace

TunnelLeftovers::TunnelLeftovers(std::string interfaceName, std::uint32_t table, ServiceLog& log,
                                 std::filesystem::path ip, std::filesystem::path nft)
    : interfaceName_(std::move(interfaceName)),
      table_(table),
      log_(log),
      ip_(std::move(ip)),
      nft_(std::move(nft)) {}

bool TunnelLeftovers::Ip(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv{ip_.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunTool(argv).succeeded;
}

void TunnelLeftovers::Remove() {
  // Asked through a socket, which sees this network namespace.
  if (::if_nametoindex(interfaceName_.c_str()) != 0) {
    log_.Info() << "removing the leftover interface " << interfaceName_;
    if (!Ip({"link", "delete", "dev", interfaceName_})) {
      log_.Error() << "the interface " << interfaceName_ << " could not be removed";
    }
  }
  const std::string table = std::to_string(table_);
  for (const char* family : {"-4", "-6"}) {
    // wg-quick's pair: everything without the tunnel's mark looks up the tunnel's table, and
    // the main table's routes but its default come first.
    int removed = 0;
    while (removed < kMostRules &&
           Ip({family, "rule", "delete", "not", "fwmark", table, "table", table})) {
      ++removed;
    }
    for (int i = 0; i < removed; ++i) {
      Ip({family, "rule", "delete", "table", "main", "suppress_prefixlength", "0"});
    }
    if (removed > 0) {
      log_.Info() << "removed " << removed << " leftover " << family << " routing rule(s) of table "
                  << table;
    }
    Ip({family, "route", "flush", "table", table});
  }
  // Declaring a table first makes its deletion succeed when it is not there.
  std::string script;
  for (const char* family : {"ip", "ip6"}) {
    const std::string name = std::string(family) + " wg-quick-" + interfaceName_;
    script += "table " + name + "\ndelete table " + name + "\n";
  }
  const ToolResult nft = RunTool({nft_.string(), "-f", "-"}, script);
  if (!nft.succeeded) {
    log_.Error() << "wg-quick's nft tables for " << interfaceName_
                 << " could not be removed: " << nft.output;
  }
}

}  // namespace service::posix
