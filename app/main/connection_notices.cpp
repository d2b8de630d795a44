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
      enabled_(std::move(enabled)) {
  connect(&state, &VPNMainState::phaseChanged, this, &ConnectionNotices::follow);
}

void ConnectionNotices::follow(ConnectionPhase from, ConnectionPhase to) {
  using Phase = ConnectionPhase;
  // Runs under way are not news; their end is. Another user's tunnel is not this user's news.
  if (!state_ || to == Phase::kConnecting || to == Phase::kDisconnecting || to == Phase::kLoading ||
      to == Phase::kQuitting || to == Phase::kElsewhere || to == shown_) {
    return;
  }
  const Phase before = std::exchange(shown_, to);
  if (enabled_ && !enabled_()) {
    return;
  }
  const QString summary = QStringLiteral("Tarvoneth VPN");
  const auto& server = state_->serverInfo();
  const QString label = server ? ServerLabel(*server) : QString();
  switch (to) {
    case Phase::kConnected:
      if (!server) {
        notifier_.notify(summary, l10n_.vpnConnected());
      } else if (before == Phase::kReconnecting) {
        notifier_.notify(summary, l10n_.texts().reconnectedTo(label));
      } else {
        notifier_.notify(summary, l10n_.texts().connectedTo(label));
      }
      break;
    case Phase::kReconnecting:
      notifier_.notify(summary, l10n_.texts().reconnecting());
      break;
    case Phase::kDisconnected:
      // A reconnect that gave up by itself is told by its failure; the user's own give-up
      // passes through disconnecting.
      if (from != Phase::kReconnecting) {
        notifier_.notify(summary, l10n_.vpnDisconnected());
      }
      break;
    default:
      break;
  }
}

}  // namespace app
