#pragma once

#include <QString>

namespace app {

// Outside text made fit for one debug log line: every control character (C0, DEL, C1) and the
// line and paragraph separators U+2028/U+2029 written as an escape ("\n", "\r", "\t" or
// "\u0085"), and a backslash doubled, so that the text can neither end the line nor steer a
// terminal, and an escape in the log always stands for one character of the text.
QString escapedForLog(const QString& text);

// The same within double quotes, a quote inside written as \".
QString quotedForLog(const QString& text);

}  // namespace app
