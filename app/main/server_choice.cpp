/*
 * Picks the server for the next connect by asking two sources in turn: the agent for its last
 * server, then the controller for the list. The agent's answer is optional, so a recoverable
 * failure there is logged and dropped, while a failure of the list reaches the caller. The result
 * is an index into the fresh list, so the entry used carries the controller's current data.
 */
#include "app/main/server_choice.h"

#include <QLoggingCategory>

#include "app/failures.h"
#include "app/main/main_log.h"
#include "app/model/fetch_server.h"
#include "app/model/json_members.h"

namespace app {
namespace {

qsizetype IndexOfLast(const QList<Server>& servers, const Server& last) {
  for (qsizetype i = 0; i < servers.size(); ++i) {
    if (servers[i].serverName() == last.serverName() && servers[i].publicIp() == last.publicIp()) {
      return i;
    }
  }
  // Index 0 also stands for "not found"; it is valid because load() rejects an empty list first.
  return 0;
}

qsizetype IndexOfRemembered(const QList<Server>& servers,
                            const UserSettings::RememberedServer& remembered) {
  for (qsizetype i = 0; i < servers.size(); ++i) {
    if (servers[i].idx() == remembered.idx) {
      return i;
    }
  }
  // A separate second pass, so that a matching idx further down wins over an earlier entry that
  // matches only by name and address.
  for (qsizetype i = 0; i < servers.size(); ++i) {
    if (servers[i].serverName() == remembered.serverName &&
        servers[i].publicIp() == remembered.publicIp) {
      return i;
    }
  }
  return 0;
}

}  // namespace

QCoro::Task<ServerChoice> ServerChoice::load(
    AgentClient agent, ControllerClient controller,
    std::optional<UserSettings::RememberedServer> remembered) {
  std::optional<Server> last;
  try {
    const QString info = co_await agent.getLastServerInfo();
    qCDebug(lcMain).noquote() << QStringLiteral("strInfo: ") + info;
    if (!info.isEmpty()) {
      last = Server::fromJson(json::requireObject(json::parse(info), "the last server"));
    }
  } catch (const RecoverableFailure& failure) {
    qCDebug(lcMain).noquote() << QStringLiteral("Exception: ") + failure.text();
  }
  ServerChoice choice;
  choice.servers = co_await fetchServer(controller);
  if (choice.servers.isEmpty()) {
    throw RecoverableFailure(RecoverableFailure::Kind::kStatus,
                             QStringLiteral("the server list is empty"));
  }
  if (last) {
    choice.chosen = IndexOfLast(choice.servers, *last);
  } else if (remembered) {
    choice.chosen = IndexOfRemembered(choice.servers, *remembered);
  }
  choice.servers[choice.chosen].setSelected(true);
  co_return choice;
}

}  // namespace app
