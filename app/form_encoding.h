#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace app {

using FormFields = QList<std::pair<QString, QString>>;

// The application/x-www-form-urlencoded body of the fields, in their order: each name and
// value in UTF-8, every byte outside the unreserved set percent-encoded and a space written as
// "+", pairs joined by "&". A base64 key's "+" thus arrives as "+", not as a space.
QByteArray encodeForm(const FormFields& fields);

}  // namespace app
