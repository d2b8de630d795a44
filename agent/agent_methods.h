#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "agent/agent_context.h"
#include "engine/encodable_value.h"
#include "engine/method_result.h"

namespace agent {

// One method of the agent channel. Its operation answers `result` exactly once, never with an
// error; a method that waits for the tunnel service answers later, from the loop.
struct AgentMethod {
  std::string_view name;
  void (*run)(AgentContext& context, const engine::EncodableValue& argument,
              std::unique_ptr<engine::MethodResult> result);
};

// The fixed set of agent methods, looked up by exact name.
std::span<const AgentMethod> AgentMethods();

}  // namespace agent
