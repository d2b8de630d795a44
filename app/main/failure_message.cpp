/*
 * Picks the text in two passes: first the kinds that say enough whatever the step, then the step,
 * with the kind only refining the controller and probe cases.
 */
#include "app/main/failure_message.h"

namespace app {

QString FailureMessage(const AppLocalizations& texts, RunStep step, RecoverableFailure::Kind kind) {
  using Kind = RecoverableFailure::Kind;
  switch (kind) {
    case Kind::kNotAuthorized:
      return texts.notAuthorized();
    case Kind::kAuthorityUnavailable:
      return texts.authorityUnavailable();
    case Kind::kServiceUnavailable:
      return texts.serviceNotRunning();
    case Kind::kInUse:
      return texts.tunnelInUse();
    case Kind::kBlockFailed:
      return texts.trafficBlockFailed();
    case Kind::kConfigNotWritten:
      return texts.configNotWritten();
    default:
      break;
  }
  // Here the agent call itself failed, so the text speaks of the tunnel rather than of the
  // controller or the VPN server.
  const bool agentFailed = kind == Kind::kAgentError || kind == Kind::kMissingHandler;
  switch (step) {
    case RunStep::kIdentity:
    case RunStep::kTunnel:
      return texts.tunnelNotStarted();
    case RunStep::kDisconnect:
      return texts.tunnelNotStopped();
    case RunStep::kController:
      if (agentFailed) {
        return texts.tunnelNotStarted();
      }
      // For example, kTimeout gives controllerUnreachable(), while a remaining kind outside these
      // three gives answerNotUnderstood().
      return kind == Kind::kNetwork || kind == Kind::kTls || kind == Kind::kTimeout
                 ? texts.controllerUnreachable()
                 : texts.answerNotUnderstood();
    case RunStep::kProbe:
      return agentFailed ? texts.tunnelNotStarted() : texts.vpnServerNoAnswer();
  }
  return texts.canNotConnectToServer();
}

}  // namespace app
