#pragma once

#include <QObject>

#include "app/main/vpn_main_state.h"
#include "engine/binary_messenger.h"

namespace app {

// What the host says of the VPN service (Linux, where the agent runs in a service of its own),
// handed to the main state, which decides what the user sees of it.
class ServiceStatusWatch final : public QObject {
  Q_OBJECT

 public:
  ServiceStatusWatch(engine::BinaryMessenger& messenger, VPNMainState* state,
                     QObject* parent = nullptr);
  ~ServiceStatusWatch() override;

 private:
  engine::BinaryMessenger& messenger_;
  VPNMainState* state_;
};

}  // namespace app
