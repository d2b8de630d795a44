#pragma once

#include <QString>
#include <stdexcept>

namespace app {

// A failure that the running flow catches and reports in a dialog or a debug log line.
class RecoverableFailure : public std::runtime_error {
 public:
  enum class Kind {
    kNetwork,         // the exchange failed: no connection, reset, no answer
    kTls,             // the TLS handshake failed, the certificate among other things
    kStatus,          // an HTTP status that the caller treats as failure
    kCharset,         // the body does not decode in the charset its answer names
    kJsonSyntax,      // the text is no JSON
    kNumberSyntax,    // a string where an integer is expected holds no decimal integer
    kAgentError,      // the agent channel answered with an error
    kMissingHandler,  // the agent channel has no handler for the method
    // What the VPN service answers on Linux instead of doing the call:
    kNotAuthorized,         // the user may not control the VPN
    kAuthorityUnavailable,  // whether the user may could not be checked (for now)
    kServiceUnavailable,    // the service is not running, or went away
    kInUse,                 // another window's tunnel is up
    kBlockFailed,           // the traffic block could not be raised, so no tunnel started
    // The agent's configuration file could not be written on this computer.
    kConfigNotWritten,
    kTimeout,  // the platform gave up waiting
  };

  RecoverableFailure(Kind kind, const QString& text);

  Kind kind() const { return kind_; }
  QString text() const { return QString::fromUtf8(what()); }

 private:
  Kind kind_;
};

// A decoded value lacks a member that must be there, or holds the wrong kind of value. It ends
// the flow where it occurs: no flow catches it, only the launcher of every flow, last.
class ShapeFailure : public std::runtime_error {
 public:
  explicit ShapeFailure(const QString& text);

  QString text() const { return QString::fromUtf8(what()); }
};

}  // namespace app
