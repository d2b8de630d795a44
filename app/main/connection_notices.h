#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "app/desktop/notifier.h"
#include "app/main/connection_phase.h"
#include "app/main/localization.h"
#include "app/main/vpn_main_state.h"

namespace app {

// Tells the user through the desktop's notifications when the VPN has come up (naming the
// server), gone down, died and is being brought back, and come back, while notifications are
// on. It follows the main state's phase: one notification per change of the connection, none
// for the runs between. A reconnect that gave up by itself is told by its failure (a dialog, or
// a notification while the window is hidden), not here; once the user quits nothing is told.
class ConnectionNotices final : public QObject {
  Q_OBJECT

 public:
  // `enabled` says whether notifications are on now (the user's setting).
  ConnectionNotices(VPNMainState& state, Notifier& notifier, const Localization& l10n,
                    std::function<bool()> enabled, QObject* parent = nullptr);

 private:
  void follow(ConnectionPhase from, ConnectionPhase to);

  QPointer<VPNMainState> state_;
  Notifier& notifier_;
  const Localization& l10n_;
  std::function<bool()> enabled_;
  // The connection as last told: disconnected, connected or reconnecting.
  ConnectionPhase shown_ = ConnectionPhase::kDisconnected;
};

}  // namespace app
