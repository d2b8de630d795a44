/*
 * Turns the host's messages about the VPN service into direct calls on the main state. The
 * channel's handler captures this object, so it is installed in the constructor and taken away in
 * the destructor.
 */
#include "app/main/service_status_watch.h"

#include <QLoggingCategory>

#include "contract/service_status_contract.h"
#include "engine/method_channel.h"

Q_LOGGING_CATEGORY(lcServiceStatus, "tarvoneth.app.service")

namespace app {

namespace status = contract::service_status;

ServiceStatusWatch::ServiceStatusWatch(engine::BinaryMessenger& messenger, VPNMainState* state,
                                       QObject* parent)
    : QObject(parent), messenger_(messenger), state_(state) {
  engine::MethodChannel(messenger_, status::kName)
      .SetMethodCallHandler(
          [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            if (call.method == status::method::kServiceLost) {
              qCDebug(lcServiceStatus) << "the VPN service is not running";
              state_->serviceGone();
            } else if (call.method == status::method::kServiceBack) {
              qCDebug(lcServiceStatus) << "the VPN service is back";
              state_->serviceBack();
            } else if (const bool* owns = call.argument.GetIf<bool>();
                       call.method == status::method::kTunnelOwned && owns != nullptr) {
              // Reached only with a bool argument; the same method with another argument type
              // changes nothing.
              state_->tunnelOwned(*owns);
            }
            // Unknown methods are answered with success too, so the reply does not tell the host
            // whether a message was used.
            result->Success();
          });
}

ServiceStatusWatch::~ServiceStatusWatch() {
  // Without this the messenger would keep a handler that points to a destroyed object.
  engine::MethodChannel(messenger_, status::kName).SetMethodCallHandler({});
}

}  // namespace app
