/*
 * Builds the agent's parts and ties them into one context; members are initialized in the order
 * the class declares them, so each must follow those it uses.
 */
#include "host/win32/product_agent.h"

#include <iostream>

#include "agent/executable_directory.h"

namespace host::win32 {

ProductAgent::ProductAgent()
    : debugger_(agent::CreateDebugOutput()),
      out_(std::cout, *debugger_),
      store_(agent::CreateUserKeyStore()),
      services_(agent::CreateSystemServiceManager()),
      program_(agent::ExecutableDirectory()),
      identity_(*store_, program_, out_),
      context_{out_, identity_, *services_, waiter_, agent::TunnelSettings{program_, {}}} {}

}  // namespace host::win32
