#include "app/model/fetch_server.h"

#include "app/debug_log.h"
#include "app/failures.h"
#include "app/model/json_members.h"

namespace app {

QCoro::Task<QList<Server>> fetchServer(ControllerClient client) {
  qCDebug(lcModel).noquote() << "local name : " + client.languageCode();
  co_return readServerList(co_await client.get(QStringLiteral("server/list")));
}

QList<Server> readServerList(const ControllerReply& reply) {
  if (reply.status() != 200) {
    throw RecoverableFailure(RecoverableFailure::Kind::kStatus,
                             QStringLiteral("Failed to load server"));
  }
  const QString text = reply.text();
  qCDebug(lcModel).noquote() << "server list " + text;

  const nlohmann::json envelope = json::parse(text);
  json::requireObject(envelope, "the answer");
  const auto member = envelope.find("data");
  const nlohmann::json data = member == envelope.end() ? nlohmann::json() : *member;
  qCDebug(lcModel).noquote() << "server list " + json::logText(data);
  if (!data.is_array()) {
    throw ShapeFailure(QStringLiteral("\"data\" of the server list is %1, not an array")
                           .arg(QString::fromUtf8(data.type_name())));
  }

  QList<Server> servers;
  servers.reserve(qsizetype(data.size()));
  for (const nlohmann::json& element : data) {
    servers.append(Server::fromJson(element));
  }
  return servers;
}

}  // namespace app
