/*
 * Checks how the bytes of a reply become text. charsetOf takes the charset name out of a content
 * type, and decodeBodyText decodes by the content type: strictly in a charset it knows, as Latin-1
 * when none or an unknown one is named. Bytes that do not fit a known charset raise a
 * RecoverableFailure.
 */
#include "app/body_text.h"

#include <gtest/gtest.h>

#include "app/failures.h"

namespace {

using app::RecoverableFailure;

TEST(BodyTextTest, FindsTheCharsetParameter) {
  EXPECT_EQ(app::charsetOf("application/json; charset=utf-8"), "utf-8");
  // The parameter name matches in any case and the quotes are removed, but the value keeps its own
  // case.
  EXPECT_EQ(app::charsetOf("application/json;CHARSET=\"UTF-8\""), "UTF-8");
  EXPECT_EQ(app::charsetOf("text/plain; format=flowed; charset = iso-8859-1 "), "iso-8859-1");
  EXPECT_EQ(app::charsetOf("application/json"), "");
  EXPECT_EQ(app::charsetOf(""), "");
}

TEST(BodyTextTest, DecodesInTheNamedCharsetAndLatin1Otherwise) {
  const QByteArray utf8 = QStringLiteral("Séoul 서울").toUtf8();
  const QByteArray latin1 = QStringLiteral("Séoul").toLatin1();
  // The UTF-16 body is split into two literals because "\xfea" would be read as one escape, and
  // its length of 4 is given because the last byte is zero. Its first two bytes are the byte order
  // mark for little endian, which does not appear in the text.
  const struct {
    QByteArray body;
    QByteArray contentType;
    QString expected;
  } cases[] = {
      {utf8, "application/json; charset=utf-8", QStringLiteral("Séoul 서울")},
      {utf8, "application/json; charset=UTF8", QStringLiteral("Séoul 서울")},
      // No charset, or one this platform does not know: every byte is one Latin-1 character.
      {utf8, "application/json", QString::fromLatin1(utf8)},
      {utf8, "", QString::fromLatin1(utf8)},
      {utf8, "application/json; charset=x-unheard-of", QString::fromLatin1(utf8)},
      {latin1, "application/json; charset=ISO-8859-1", QStringLiteral("Séoul")},
      {"plain", "text/plain; charset=us-ascii", QStringLiteral("plain")},
      {QByteArray("\xff\xfe"
                  "a\0",
                  4),
       "text/plain; charset=utf-16", QStringLiteral("a")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::decodeBodyText(c.body, c.contentType), c.expected) << c.contentType.data();
  }
}

TEST(BodyTextTest, MalformedTextInTheNamedCharsetIsRecoverable) {
  // Latin-1 é is the lone byte E9, which the following "o" cannot continue in UTF-8; C3 lacks its
  // second byte; C3 A9 lies above the ASCII range.
  const struct {
    QByteArray body;
    QByteArray contentType;
  } cases[] = {
      {QStringLiteral("Séoul").toLatin1(), "application/json; charset=utf-8"},
      {"\xc3", "application/json; charset=utf-8"},
      {QStringLiteral("Séoul").toUtf8(), "text/plain; charset=us-ascii"},
  };
  for (const auto& c : cases) {
    try {
      app::decodeBodyText(c.body, c.contentType);
      ADD_FAILURE() << c.body.toHex().data() << " decoded as " << c.contentType.data();
    } catch (const RecoverableFailure& failure) {
      EXPECT_EQ(failure.kind(), RecoverableFailure::Kind::kCharset);
    }
  }
}

}  // namespace
