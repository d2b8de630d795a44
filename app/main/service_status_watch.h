#pragma once

#include <QObject>

#include "app/main/localization.h"
#include "app/main/vpn_main_state.h"
#include "engine/binary_messenger.h"

namespace app {

// What the host says of the VPN service (Linux, where the agent runs in a service of its own):
// when it goes away the main screen shows disconnected at once and, once for each time it goes,
// a dialog says the service is not running; when it comes back, the next loss is told again.
class ServiceStatusWatch final : public QObject {
  Q_OBJECT

 public:
  ServiceStatusWatch(engine::BinaryMessenger& messenger, VPNMainState* state,
                     const Localization* l10n, QObject* parent = nullptr);
  ~ServiceStatusWatch() override;

 private:
  void Lost();

  engine::BinaryMessenger& messenger_;
  VPNMainState* state_;
  const Localization* l10n_;
  bool told_ = false;
};

}  // namespace app
