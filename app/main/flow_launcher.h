#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>

namespace app {

// Starts a flow that nobody awaits. Whatever escapes it (a shape failure, or anything else) is
// caught here, written to the developer log and handed to `onFailure`, which leaves the screen
// in a state the user can act on; nothing reaches std::terminate.
void LaunchFlow(QCoro::Task<> flow, QString name, std::function<void(const QString&)> onFailure);

}  // namespace app
