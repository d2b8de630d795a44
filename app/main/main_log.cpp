/*
 * Defines the logging category that the header declares for several sources.
 */
#include "app/main/main_log.h"

Q_LOGGING_CATEGORY(lcMain, "tarvoneth.app.main")
