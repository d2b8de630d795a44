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
      shown_(look()) {
  connect(&state, &VPNMainState::stateChanged, this, &ConnectionNotices::follow);
}

ConnectionNotices::Look ConnectionNotices::look() const {
  if (!state_) {
    return Look::kDisconnected;
  }
  return state_->isReconnecting() ? Look::kReconnecting
         : state_->isConnected()  ? Look::kConnected
                                  : Look::kDisconnected;
}

void ConnectionNotices::follow() {
  const Look now = look();
  if (!state_ || now == shown_) {
    return;
  }
  const Look before = std::exchange(shown_, now);
  if (enabled_ && !enabled_()) {
    return;
  }
  const QString summary = QStringLiteral("Tarvoneth VPN");
  const auto& server = state_->serverInfo();
  const QString label = server ? ServerLabel(*server) : QString();
  switch (now) {
    case Look::kConnected:
      if (before == Look::kReconnecting) {
        notifier_.notify(summary,
                         server ? l10n_.texts().reconnectedTo(label) : l10n_.vpnConnected());
      } else {
        notifier_.notify(summary, server ? l10n_.texts().connectedTo(label) : l10n_.vpnConnected());
      }
      break;
    case Look::kReconnecting:
      notifier_.notify(summary, l10n_.texts().reconnecting());
      break;
    case Look::kDisconnected:
      if (before == Look::kReconnecting && state_->recoveryFailed()) {
        break;  // told by the recovery's failure
      }
      notifier_.notify(summary, l10n_.vpnDisconnected());
      break;
  }
}

}  // namespace app
