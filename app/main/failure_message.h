#pragma once

#include <QString>

#include "app/failures.h"
#include "app/l10n/app_localizations.h"

namespace app {

// The part of a connect or disconnect that a recoverable failure interrupted.
enum class RunStep { kIdentity, kController, kTunnel, kProbe, kDisconnect };

// The user's words for a failure of `kind` at `step`.
QString FailureMessage(const AppLocalizations& texts, RunStep step, RecoverableFailure::Kind kind);

}  // namespace app
