#pragma once

#include <QCoroTask>
#include <QList>
#include <optional>

#include "app/controller_client.h"
#include "app/desktop/user_settings.h"
#include "app/main/agent_client.h"
#include "app/model/server.h"

namespace app {

// The first server list and the server the next connect uses: the server the agent names as the
// last one (same name and address), else the user's own last pick (same "idx", else same name
// and address), else the first of the list. The chosen server is marked selected.
struct ServerChoice {
  QList<Server> servers;
  qsizetype chosen = 0;

  // Asks the agent for the last server (a failure there only means none) and the controller for
  // the list. A failure of the list, or an empty one, is a RecoverableFailure.
  static QCoro::Task<ServerChoice> load(AgentClient agent, ControllerClient controller,
                                        std::optional<UserSettings::RememberedServer> remembered);
};

}  // namespace app
