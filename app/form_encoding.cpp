#include "app/form_encoding.h"

#include <QUrl>

namespace app {

namespace {

QByteArray encodeComponent(const QString& text) {
  // toPercentEncoding keeps only the unreserved set (letters, digits, "-._~"); the space is
  // kept here so that it can become "+".
  return QUrl::toPercentEncoding(text, " ").replace(' ', '+');
}

}  // namespace

QByteArray encodeForm(const FormFields& fields) {
  QByteArray body;
  for (const auto& [name, value] : fields) {
    if (!body.isEmpty()) {
      body += '&';
    }
    body += encodeComponent(name) + '=' + encodeComponent(value);
  }
  return body;
}

}  // namespace app
