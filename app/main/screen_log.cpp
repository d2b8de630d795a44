/*
 * Writes screen lines unquoted to a category enabled from info level.
 */
#include "app/main/screen_log.h"

Q_LOGGING_CATEGORY(lcScreen, "tarvoneth.screen", QtInfoMsg)

namespace app {

void LogScreen(const QString& line) {
  qCInfo(lcScreen).noquote() << line;
}

}  // namespace app
