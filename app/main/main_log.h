#pragma once

#include <QLoggingCategory>

// The main screen's own log lines (its state, the tunnel run, the reconnect, the dialogs and the
// server choice), one category for all of them.
Q_DECLARE_LOGGING_CATEGORY(lcMain)
