/*
 * Defines the logging categories that the header declares, once for the program.
 */
#include "app/debug_log.h"

Q_LOGGING_CATEGORY(lcModel, "tarvoneth.model")
Q_LOGGING_CATEGORY(lcController, "tarvoneth.controller")
