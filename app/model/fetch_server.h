#pragma once

#include <QCoroTask>
#include <QList>

#include "app/controller_client.h"
#include "app/model/server.h"

namespace app {

// The controller's usable servers ("server/list"), in the controller's order. A status other than
// 200 is the RecoverableFailure "Failed to load server", and an answer that is no object or
// whose "data" is no array a ShapeFailure. A record of the wrong shape, or with a value that the
// tunnel configuration would refuse, is left out with a debug log line naming it and why, so
// one bad record costs only itself; the list may come back empty. The client is copied, so the
// caller need not keep it.
QCoro::Task<QList<Server>> fetchServer(ControllerClient client);

// Reads the controller's answer to "server/list" as fetchServer does.
QList<Server> readServerList(const ControllerReply& reply);

}  // namespace app
