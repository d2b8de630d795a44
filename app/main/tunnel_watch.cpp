/*
 * Repeats a long poll for the tunnel state, using a generation number to retire old polls. A stop
 * does not cancel the call under way; its answer is dropped when it arrives.
 */
#include "app/main/tunnel_watch.h"

#include <QLoggingCategory>
#include <QPointer>
#include <utility>

#include "app/failures.h"
#include "app/main/flow_launcher.h"
#include "app/main/main_log.h"

namespace app {

TunnelWatch::TunnelWatch(AgentClient agent, QObject* parent)
    : QObject(parent), agent_(std::move(agent)) {}

void TunnelWatch::start(int known) {
  LaunchFlow(follow(++generation_, known), QStringLiteral("watchTunnel"), {});
}

QCoro::Task<> TunnelWatch::follow(quint64 generation, int known) {
  QPointer<TunnelWatch> self(this);
  watching_ = generation;
  for (;;) {
    int state = known;
    try {
      state = co_await agent_.watchTunnel(known);
    } catch (const RecoverableFailure& failure) {
      qCDebug(lcMain).noquote() << QStringLiteral("watchTunnel ended: ") + failure.text();
      // A newer follow may already have put its own number here, which must stay.
      if (self && generation == watching_) {
        watching_ = ~quint64{0};
      }
      co_return;
    }
    if (!self || generation != generation_) {
      co_return;
    }
    if (state != known) {
      known = state;
      emit changed(state);
      // A receiver may have stopped, restarted or destroyed the watch during the signal.
      if (!self || generation != generation_) {
        co_return;
      }
    }
  }
}

}  // namespace app
