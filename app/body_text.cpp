#include "app/body_text.h"

#include <QList>
#include <QStringDecoder>
#include <algorithm>
#include <optional>

#include "app/failures.h"

namespace app {

namespace {

QString decodeAscii(const QByteArray& body) {
  const bool ascii = std::all_of(body.begin(), body.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) {
    throw RecoverableFailure(RecoverableFailure::Kind::kCharset,
                             QStringLiteral("The answer is not valid US-ASCII text"));
  }
  return QString::fromLatin1(body);
}

}  // namespace

QByteArray charsetOf(const QByteArray& contentType) {
  const QList<QByteArray> parts = contentType.split(';');
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QByteArray parameter = parts[i].trimmed();
    const qsizetype equals = parameter.indexOf('=');
    if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset") {
      continue;
    }
    QByteArray value = parameter.mid(equals + 1).trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
      value = value.mid(1, value.size() - 2);
    }
    return value;
  }
  return {};
}

QString decodeBodyText(const QByteArray& body, const QByteArray& contentType) {
  const QByteArray charset = charsetOf(contentType).toLower();
  // Qt's converters know the UTF encodings and Latin-1; US-ASCII, which controllers also name,
  // is checked here. Any other name falls back to Latin-1.
  if (charset == "us-ascii" || charset == "ascii") {
    return decodeAscii(body);
  }
  const auto encoding =
      charset.isEmpty() ? std::nullopt : QStringConverter::encodingForName(charset);
  if (!encoding || *encoding == QStringConverter::System) {
    return QString::fromLatin1(body);
  }
  // Stateless, so that a sequence cut off at the end counts as malformed too.
  QStringDecoder decoder(*encoding, QStringConverter::Flag::Stateless);
  QString text = decoder.decode(body);
  if (decoder.hasError()) {
    throw RecoverableFailure(
        RecoverableFailure::Kind::kCharset,
        QStringLiteral("The answer is not valid %1 text").arg(QString::fromLatin1(charset)));
  }
  return text;
}

}  // namespace app
