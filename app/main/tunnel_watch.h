#pragma once

#include <QCoroTask>
#include <QObject>

#include "app/main/agent_client.h"

namespace app {

// Follows the VPN service's tunnel state (contract tunnel_state) from a state the window knows:
// a long poll that the service answers only when the state changes, so an idle window costs
// nothing. Each change is told (`changed`), and the watch goes on from it. A newer start(),
// stop(), or a call that fails (the service went away; the window hears of that apart) ends it.
class TunnelWatch final : public QObject {
  Q_OBJECT

 public:
  explicit TunnelWatch(AgentClient agent, QObject* parent = nullptr);

  void start(int known);
  void stop() { ++generation_; }
  bool watching() const { return watching_ == generation_; }

 signals:
  void changed(int state);

 private:
  QCoro::Task<> follow(quint64 generation, int known);

  AgentClient agent_;
  // Counts the starts and stops: a follow of an older start ends by itself.
  quint64 generation_ = 0;
  // The generation whose follow still asks; stale once it ended or a newer one began.
  quint64 watching_ = ~quint64{0};
};

}  // namespace app
