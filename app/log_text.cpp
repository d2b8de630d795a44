/*
 * Escapes text in one pass over its UTF-16 units; both public functions share that loop and differ
 * only in how they treat quotes.
 */
#include "app/log_text.h"

namespace app {
namespace {

// Also true for \n, \r and \t, so escaped() has to test those first to give them their short
// forms.
bool needsEscape(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

QString escaped(const QString& text, bool quotes) {
  QString out;
  out.reserve(text.size());
  for (const QChar qc : text) {
    const char16_t c = qc.unicode();
    if (c == u'\\' || (quotes && c == u'"')) {
      out += u'\\';
      out += qc;
    } else if (c == u'\n') {
      out += QStringLiteral("\\n");
    } else if (c == u'\r') {
      out += QStringLiteral("\\r");
    } else if (c == u'\t') {
      out += QStringLiteral("\\t");
    } else if (needsEscape(c)) {
      out += QStringLiteral("\\u%1").arg(unsigned(c), 4, 16, QLatin1Char('0'));
    } else {
      out += qc;
    }
  }
  return out;
}

}  // namespace

QString escapedForLog(const QString& text) {
  return escaped(text, false);
}

QString quotedForLog(const QString& text) {
  return u'"' + escaped(text, true) + u'"';
}

}  // namespace app
