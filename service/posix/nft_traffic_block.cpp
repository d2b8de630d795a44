#include "service/posix/nft_traffic_block.h"

#include <utility>

#include "service/posix/tool_run.h"
#include "service/posix/traffic_block_ruleset.h"

namespace service::posix {

NftTrafficBlock::NftTrafficBlock(std::filesystem::path nft) : nft_(std::move(nft)) {}

bool NftTrafficBlock::Raise(const BlockRules& rules, std::string& error) {
  const auto script = BlockRuleset(rules, error);
  return script && Load(*script, error);
}

bool NftTrafficBlock::Lower(std::string& error) {
  return Load(LowerRuleset(), error);
}

bool NftTrafficBlock::Load(const std::string& script, std::string& error) const {
  const ToolResult result = RunTool({nft_.string(), "-f", "-"}, script);
  if (!result.succeeded) {
    error = result.ran ? "nft refused the rules: " + result.output : result.output;
  }
  return result.succeeded;
}

}  // namespace service::posix
