#pragma once

#include <QByteArray>
#include <QString>

namespace app {

// The charset that a Content-Type value names ("text/json; charset=UTF-8" names "UTF-8"), or
// an empty array when it names none.
QByteArray charsetOf(const QByteArray& contentType);

// The body as text in the charset that the Content-Type names, and as Latin-1 when it names none
// or one this platform does not know. Malformed text in the named charset is a
// RecoverableFailure.
QString decodeBodyText(const QByteArray& body, const QByteArray& contentType);

}  // namespace app
