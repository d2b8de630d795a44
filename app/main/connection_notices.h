#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "app/desktop/notifier.h"
#include "app/main/localization.h"
#include "app/main/vpn_main_state.h"

namespace app {

// Tells the user through the desktop's notifications when the VPN has come up (naming the
// server), gone down, died and is being brought back, and come back, while notifications are
// on. It follows the main state's changes: one notification per change of the connection, none
// for the steps between. A recovery that gave up is told by its failure (a dialog, or a
// notification while the window is hidden), not here.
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
  enum class Look { kDisconnected, kConnected, kReconnecting };
  Look look() const;

  Look shown_ = Look::kDisconnected;
};

}  // namespace app
