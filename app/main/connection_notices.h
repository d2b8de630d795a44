#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "app/desktop/notifier.h"
#include "app/main/localization.h"
#include "app/main/vpn_main_state.h"

namespace app {

// Tells the user through the desktop's notifications when the VPN has come up (naming the
// server) and when it has gone down, while notifications are on. It follows the main state's
// changes: one notification per change of the connection, none for the steps between.
class ConnectionNotices final : public QObject {
  Q_OBJECT

 public:
  // `enabled` says whether notifications are on now (the user's setting).
  ConnectionNotices(VPNMainState& state, Notifier& notifier, const Localization& l10n,
                    std::function<bool()> enabled, QObject* parent = nullptr);

 private:
  void follow();

  QPointer<VPNMainState> state_;
  Notifier& notifier_;
  const Localization& l10n_;
  std::function<bool()> enabled_;
  bool connected_ = false;
};

}  // namespace app
