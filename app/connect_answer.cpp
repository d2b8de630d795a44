/*
 * Sorts a controller reply by its status first and by the envelope's "code" second, then copies
 * out only the member that the outcome needs.
 */
#include "app/connect_answer.h"

#include "app/model/json_members.h"

namespace app {

ConnectAnswer ConnectAnswer::read(const ControllerReply& reply) {
  ConnectAnswer answer;
  answer.status = reply.status();
  answer.reasonPhrase = reply.reasonPhrase();
  if (reply.status() >= 500) {
    answer.outcome = Outcome::kServerError;
    return answer;
  }
  const nlohmann::json envelope = reply.envelope();
  const auto code = envelope.find("code");
  // The type test must precede get_ref, which fails on a non-string; a 200 with a numeric code
  // thus counts as refused.
  const bool success = reply.status() == 200 && code != envelope.end() && code->is_string() &&
                       code->get_ref<const std::string&>() == kControllerSuccessCode;
  if (success) {
    answer.outcome = Outcome::kGranted;
    answer.privateIp = json::requireString(envelope, "data");
  } else {
    answer.outcome = Outcome::kRefused;
    answer.message = json::requireString(envelope, "message");
  }
  return answer;
}

}  // namespace app
