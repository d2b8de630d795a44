#pragma once

#include <QString>

#include "app/controller_reply.h"

namespace app {

// What the controller answered to "connect/active", read the way the connect flow shows it.
struct ConnectAnswer {
  enum class Outcome {
    kGranted,      // 200 with "code" "v-0000": `privateIp` holds the granted tunnel address
    kRefused,      // any other status below 500, or 200 with another code: `message` says why
    kServerError,  // 500 or more: `status` and `reasonPhrase`; the body is not read
  };

  Outcome outcome = Outcome::kRefused;
  int status = 0;
  QString reasonPhrase;
  QString privateIp;
  QString message;

  // Reads the reply: decoding failures are recoverable, a missing or non-string "data" of a
  // grant or "message" of a refusal is a ShapeFailure.
  static ConnectAnswer read(const ControllerReply& reply);
};

// The result code of a successful answer.
inline constexpr char kControllerSuccessCode[] = "v-0000";

}  // namespace app
