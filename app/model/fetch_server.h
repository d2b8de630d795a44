#pragma once

#include <QCoroTask>
#include <QList>

#include "app/controller_client.h"
#include "app/model/server.h"

namespace app {

// The controller's server list ("server/list"), in the controller's order. A status other than
// 200 is the RecoverableFailure "Failed to load server"; one malformed element fails the whole
// list. The client is copied, so the caller need not keep it.
QCoro::Task<QList<Server>> fetchServer(ControllerClient client);

// Reads the controller's answer to "server/list" as fetchServer does.
QList<Server> readServerList(const ControllerReply& reply);

}  // namespace app
