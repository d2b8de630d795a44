#include "app/main/service_status_watch.h"

#include <QLoggingCategory>

#include "contract/service_status_contract.h"
#include "engine/method_channel.h"

Q_LOGGING_CATEGORY(lcServiceStatus, "tarvoneth.app.service")

namespace app {

namespace status = contract::service_status;

ServiceStatusWatch::ServiceStatusWatch(engine::BinaryMessenger& messenger, VPNMainState* state,
                                       const Localization* l10n, QObject* parent)
    : QObject(parent), messenger_(messenger), state_(state), l10n_(l10n) {
  engine::MethodChannel(messenger_, status::kName)
      .SetMethodCallHandler(
          [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            if (call.method == status::method::kServiceLost) {
              Lost();
            } else if (call.method == status::method::kServiceBack) {
              qCDebug(lcServiceStatus) << "the VPN service is back";
              told_ = false;
            }
            result->Success();
          });
}

ServiceStatusWatch::~ServiceStatusWatch() {
  engine::MethodChannel(messenger_, status::kName).SetMethodCallHandler({});
}

void ServiceStatusWatch::Lost() {
  qCDebug(lcServiceStatus) << "the VPN service is not running";
  state_->markServiceLost();
  if (!told_) {
    told_ = true;
    state_->showDialog(l10n_->error(), l10n_->texts().serviceNotRunning());
  }
}

}  // namespace app
