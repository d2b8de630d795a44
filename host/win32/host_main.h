#pragma once

#include <span>

#include "agent/agent_context.h"
#include "engine/engine.h"
#include "host/native_plugins.h"

namespace host::win32 {

// The program's start, run and stop: console, COM, the loop and the main window with the
// engine, the plug-ins and the agent channel. Returns the exit status: 0 after a normal run, 1
// when the window does not open (another instance runs, or the engine did not start).
int RunHost(engine::Embedder& embedder, agent::AgentContext& agent,
            std::span<const NativePlugin> plugins);

}  // namespace host::win32
