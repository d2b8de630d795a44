/*
 * Carries out one connect attempt as a straight line of awaits: grant, configuration, start,
 * probe. Each stage returns early when its answer rules out the next, and a recoverable failure
 * thrown by one of them becomes kFailed. Nothing is undone here; the outcome carries what the
 * caller needs for that.
 */
#include "app/main/tunnel_run.h"

#include <QLoggingCategory>
#include <utility>

#include "app/main/main_log.h"

namespace app {

TunnelRun::TunnelRun(AgentClient agent, ControllerClient controller, ControllerClient probe,
                     TunnelGuard guard, QString version)
    : agent_(std::move(agent)),
      controller_(std::move(controller)),
      probe_(std::move(probe)),
      guard_(std::move(guard)),
      version_(std::move(version)) {}

QCoro::Task<TunnelRun::Outcome> TunnelRun::run(DeviceInfo device, Server server) const {
  using Result = Outcome::Result;
  Outcome outcome;
  try {
    const ControllerReply reply = co_await controller_.connectActive(device, server, version_);
    if (reply.status() == 200) {
      // Logged before it is decoded, so an answer that is no JSON is in the log too.
      qCDebug(lcMain).noquote() << QStringLiteral("jsonResPonse : ") + reply.text();
    }
    outcome.answer = ConnectAnswer::read(reply);
    if (outcome.answer.outcome == ConnectAnswer::Outcome::kServerError) {
      outcome.result = Result::kServerError;
      co_return outcome;
    }
    if (outcome.answer.outcome == ConnectAnswer::Outcome::kRefused) {
      outcome.result = Result::kRefused;
      co_return outcome;
    }

    // Set before the await, so a throw from modifyTunnel or toggleTunnel is put down to this step,
    // not to the controller.
    outcome.step = Step::kTunnel;
    if (!co_await agent_.modifyTunnel(outcome.answer.privateIp, server, guard_)) {
      // No configuration was written: starting the tunnel would run a stale one.
      qCDebug(lcMain) << "modifyTunnel wrote no configuration";
      outcome.result = Result::kNotWritten;
      co_return outcome;
    }
    // If this call throws, tunnelStarted stays false. Callers that take down by toggling again
    // depend on it.
    outcome.tunnelStarted = co_await agent_.toggleTunnel();
    qCDebug(lcMain).noquote() << QStringLiteral("tunnel conn result : ") +
                                     (outcome.tunnelStarted ? QStringLiteral("true")
                                                            : QStringLiteral("false"));
    if (!outcome.tunnelStarted) {
      outcome.result = Result::kNotStarted;
      co_return outcome;
    }

    outcome.step = Step::kProbe;
    const ControllerReply probe = co_await probe_.get(QString());
    // A probe answered with 503 gives kProbeFailed; one that throws gives kFailed. In both cases
    // tunnelStarted is true.
    outcome.result = probe.status() == 200 ? Result::kUp : Result::kProbeFailed;
  } catch (const RecoverableFailure& failure) {
    outcome.result = Result::kFailed;
    outcome.failure = failure;
  }
  co_return outcome;
}

}  // namespace app
