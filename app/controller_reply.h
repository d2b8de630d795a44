#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

namespace app {

// One answer of the controller: its status line and its body. The body is decoded only when
// asked for, since some callers never read it (a status of 500 or more).
class ControllerReply {
 public:
  ControllerReply() = default;
  ControllerReply(int status, QString reasonPhrase, QByteArray contentType, QByteArray body);

  int status() const { return status_; }
  const QString& reasonPhrase() const { return reasonPhrase_; }

  // The body as text in its charset (RecoverableFailure when malformed).
  QString text() const;
  // The body's text as a JSON object, the controller's envelope of "code", "data" and
  // "message". Text that is no JSON is a RecoverableFailure; JSON that is no object a
  // ShapeFailure.
  nlohmann::json envelope() const;

 private:
  int status_ = 0;
  QString reasonPhrase_;
  QByteArray contentType_;
  QByteArray body_;
};

}  // namespace app
