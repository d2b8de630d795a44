#pragma once

#include <QString>
#include <QtGlobal>
#include <nlohmann/json.hpp>
#include <string_view>

// Reading decoded controller JSON at the edge: a value of the wrong kind, or a required member
// that is missing or null, is a ShapeFailure; an integer in a string that is no decimal integer
// is a RecoverableFailure of number syntax.
namespace app::json {

// The text as JSON; text that is no JSON, or holds a number past a double's range, is a
// RecoverableFailure.
nlohmann::json parse(const QString& text);

// `value` itself, which must be an object. `what` names it in the failure's text.
const nlohmann::json& requireObject(const nlohmann::json& value, std::string_view what);

// The member `key` of `object`; it must be present and not null.
const nlohmann::json& requireMember(const nlohmann::json& object, std::string_view key);

// The member `key`, which must be a string.
QString requireString(const nlohmann::json& object, std::string_view key);

// An integer given as a JSON integer (no fraction, no exponent) or as a string holding a
// decimal integer. `key` names the value in the failure's text.
qint64 readInteger(const nlohmann::json& value, std::string_view key);

// The value's text form for log lines: a string as it stands, anything else as compact JSON.
QString logText(const nlohmann::json& value);

}  // namespace app::json
