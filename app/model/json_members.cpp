/*
 * Decodes controller text into JSON and takes typed values out of it, throwing at the first one
 * that does not fit. The string reader goes through requireMember, so a null member fails just
 * like an absent one before its kind is looked at. Integers may come as numbers or as text, and
 * readInteger brings both forms to a qint64. Nothing here keeps state between calls.
 */
#include "app/model/json_members.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

#include "app/failures.h"

namespace app::json {

namespace {

QString quoted(std::string_view key) {
  return QStringLiteral("\"%1\"").arg(QString::fromUtf8(key.data(), qsizetype(key.size())));
}

// type_name() says "number" for a fraction too, and "1.5" refused as an integer would then read
// "is number, not an integer".
const char* kindName(const nlohmann::json& value) {
  return value.is_number_float() ? "fraction" : value.type_name();
}

qint64 parseDecimal(const std::string& text, std::string_view key) {
  // An optional sign and digits, nothing else: no blanks, no base prefix, no fraction.
  std::string_view digits = text;
  // from_chars accepts a minus but no plus, so a leading plus is taken off first. Without the
  // inner check "+-5" would then pass as -5; emptying the text makes it fail below.
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits.front() == '-') {
      digits = {};
    }
  }
  qint64 number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // from_chars stops at the first character that does not fit and still reports success: "12a"
  // gives 12 with `end` at the "a". Comparing `end` with the end of the text refuses that, while a
  // number past 64 bits arrives as an error.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    throw RecoverableFailure(
        RecoverableFailure::Kind::kNumberSyntax,
        QStringLiteral("%1 is no integer: %2").arg(quoted(key), QString::fromStdString(text)));
  }
  return number;
}

}  // namespace

nlohmann::json parse(const QString& text) {
  try {
    return nlohmann::json::parse(text.toStdString());
  } catch (const nlohmann::json::exception& error) {
    // A syntax error, or a number too large for a double ("1e999"), which the parser reports
    // as out of range.
    throw RecoverableFailure(
        RecoverableFailure::Kind::kJsonSyntax,
        QStringLiteral("Invalid JSON: %1").arg(QString::fromUtf8(error.what())));
  }
}

const nlohmann::json& requireObject(const nlohmann::json& value, std::string_view what) {
  if (!value.is_object()) {
    throw ShapeFailure(QStringLiteral("%1 is %2, not an object")
                           .arg(QString::fromUtf8(what.data(), qsizetype(what.size())),
                                QString::fromUtf8(kindName(value))));
  }
  return value;
}

// find() gives end() on a value that is no object, so that too is reported as a missing member.
// The result refers into `object` and is valid only as long as that is.
const nlohmann::json& requireMember(const nlohmann::json& object, std::string_view key) {
  const auto member = object.find(key);
  if (member == object.end() || member->is_null()) {
    throw ShapeFailure(QStringLiteral("%1 is missing").arg(quoted(key)));
  }
  return *member;
}

QString requireString(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json& value = requireMember(object, key);
  if (!value.is_string()) {
    throw ShapeFailure(QStringLiteral("%1 is %2, not a string")
                           .arg(quoted(key), QString::fromUtf8(kindName(value))));
  }
  return QString::fromStdString(value.get_ref<const std::string&>());
}

qint64 readInteger(const nlohmann::json& value, std::string_view key) {
  if (value.is_string()) {
    return parseDecimal(value.get_ref<const std::string&>(), key);
  }
  // The parser stores a non-negative integer as unsigned, and is_number_integer() is true for both
  // forms, so this branch is for the signed ones.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    return value.get<qint64>();
  }
  // The range is checked before the cast: 9223372036854775807 passes, and 9223372036854775808
  // would turn negative, so it falls through and is reported as "out of range".
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max())) {
    return qint64(value.get<std::uint64_t>());
  }
  // A fraction, an exponent, a number past 64 bits, or no number at all.
  throw ShapeFailure(QStringLiteral("%1 is %2, not an integer")
                         .arg(quoted(key), value.is_number_unsigned()
                                               ? QStringLiteral("out of range")
                                               : QString::fromUtf8(kindName(value))));
}

QString logText(const nlohmann::json& value) {
  if (value.is_string()) {
    return QString::fromStdString(value.get_ref<const std::string&>());
  }
  // By default dump() throws on bytes that are not UTF-8. Replacing them keeps a log line from
  // failing the read it describes.
  return QString::fromStdString(
      value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace app::json
