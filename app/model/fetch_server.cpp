#include "app/model/fetch_server.h"

#include <QStringList>
#include <optional>
#include <string_view>
#include <utility>

#include "app/debug_log.h"
#include "app/failures.h"
#include "app/log_text.h"
#include "app/model/json_members.h"

namespace app {
namespace {

// " (idx "3", server_name "Seoul")" for the log: the record's names, each when it has one; a
// name that is no string is shown as JSON.
QString recordNames(const nlohmann::json& element) {
  QStringList names;
  if (element.is_object()) {
    for (const char* key : {"idx", "server_name"}) {
      const auto member = element.find(key);
      if (member != element.end()) {
        const QString text = json::logText(*member);
        names.append(QLatin1String(key) + u' ' +
                     (member->is_string() ? quotedForLog(text) : escapedForLog(text)));
      }
    }
  }
  return names.isEmpty() ? QString()
                         : QStringLiteral(" (%1)").arg(names.join(QStringLiteral(", ")));
}

void logSkipped(qsizetype index, const nlohmann::json& element, const QString& why) {
  qCDebug(lcModel).noquote() << QStringLiteral("server list: skipped record %1%2: %3")
                                    .arg(QString::number(index), recordNames(element),
                                         escapedForLog(why));
}

// The record as a usable Server, or nothing (and a log line saying why) when it has the wrong
// shape or a value that the tunnel configuration would refuse.
std::optional<Server> readRecord(qsizetype index, const nlohmann::json& element) {
  try {
    Server server = Server::fromJson(element);
    if (const auto invalid = findInvalidField(server)) {
      const std::string_view key = contract::ServerFieldKey(*invalid);
      logSkipped(index, element,
                 QStringLiteral("\"%1\" is not usable in the tunnel configuration")
                     .arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
      return std::nullopt;
    }
    return server;
  } catch (const ShapeFailure& failure) {
    logSkipped(index, element, failure.text());
  } catch (const RecoverableFailure& failure) {
    // Number syntax in "port" or "server_status": this record's fault, not the answer's.
    logSkipped(index, element, failure.text());
  }
  return std::nullopt;
}

}  // namespace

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
  qsizetype index = 0;
  for (const nlohmann::json& element : data) {
    if (auto server = readRecord(index++, element)) {
      servers.append(std::move(*server));
    }
  }
  return servers;
}

}  // namespace app
