#pragma once

#include <QLoggingCategory>
#include <QString>

// The developer-log category of what the screens show: the status line, dialogs, pages and the
// tray as they appear, so that a person (or a script driving the real window) can follow the
// screen from the program's output. Enabled at the info level; turn it off with
// QT_LOGGING_RULES="tarvoneth.screen.info=false".
Q_DECLARE_LOGGING_CATEGORY(lcScreen)

namespace app {

// Writes one line of what the screen shows ("status: VPN Connected", "dialog closed", ...).
void LogScreen(const QString& line);

}  // namespace app
