#pragma once

#include <QLoggingCategory>

// The developer log of the UI side: free-text lines, one category per component. They are
// neither a file nor shown to the user.
Q_DECLARE_LOGGING_CATEGORY(lcModel)
Q_DECLARE_LOGGING_CATEGORY(lcController)
