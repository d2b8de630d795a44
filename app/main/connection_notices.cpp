#include "app/main/connection_notices.h"

#include <utility>

namespace app {

ConnectionNotices::ConnectionNotices(VPNMainState& state, Notifier& notifier,
                                     const Localization& l10n, std::function<bool()> enabled,
                                     QObject* parent)
    : QObject(parent),
      state_(&state),
      notifier_(notifier),
      l10n_(l10n),
      enabled_(std::move(enabled)),
      connected_(state.isConnected()) {
  connect(&state, &VPNMainState::stateChanged, this, &ConnectionNotices::follow);
}

void ConnectionNotices::follow() {
  if (!state_ || state_->isConnected() == connected_) {
    return;
  }
  connected_ = state_->isConnected();
  if (enabled_ && !enabled_()) {
    return;
  }
  const QString summary = QStringLiteral("Tarvoneth VPN");
  if (connected_) {
    const auto& server = state_->serverInfo();
    notifier_.notify(
        summary, server ? l10n_.texts().connectedTo(ServerLabel(*server)) : l10n_.vpnConnected());
  } else {
    notifier_.notify(summary, l10n_.vpnDisconnected());
  }
}

}  // namespace app
