/*
 * Keeps an answer's raw bytes and decodes them anew on each call: envelope() parses what text()
 * returns, so a charset failure surfaces before any JSON is parsed.
 */
#include "app/controller_reply.h"

#include <utility>

#include "app/body_text.h"
#include "app/model/json_members.h"

namespace app {

ControllerReply::ControllerReply(int status, QString reasonPhrase, QByteArray contentType,
                                 QByteArray body)
    : status_(status),
      reasonPhrase_(std::move(reasonPhrase)),
      contentType_(std::move(contentType)),
      body_(std::move(body)) {}

QString ControllerReply::text() const {
  return decodeBodyText(body_, contentType_);
}

nlohmann::json ControllerReply::envelope() const {
  nlohmann::json value = json::parse(text());
  // Lets callers look members up by name.
  json::requireObject(value, "the answer");
  return value;
}

}  // namespace app
