#include "app/main/server_list_state.h"

#include <QLoggingCategory>
#include <QPointer>

#include "app/failures.h"
#include "app/main/flow_launcher.h"
#include "app/model/fetch_server.h"

Q_LOGGING_CATEGORY(lcServerList, "tarvoneth.app.serverlist")

namespace app {

ServerListViewState::ServerListViewState(ControllerClient controller,
                                         std::optional<Server> initialServer, QObject* parent)
    : QObject(parent),
      controller_(std::move(controller)),
      selectedServer_(std::move(initialServer)) {
  refresh();
}

void ServerListViewState::refresh() {
  LaunchFlow(loadList(), QStringLiteral("loadList"), {});
}

QCoro::Task<> ServerListViewState::loadList() {
  QPointer<ServerListViewState> self(this);
  QList<Server> servers;
  try {
    servers = co_await fetchServer(controller_);
  } catch (const RecoverableFailure& failure) {
    qCDebug(lcServerList).noquote() << "server list:" << failure.text();
    co_return;
  }
  if (!self) {
    co_return;  // the page closed meanwhile
  }
  if (selectedServer_) {
    for (Server& server : servers) {
      if (server.idx() == selectedServer_->idx()) {
        server.setSelected(true);
        break;
      }
    }
  }
  serverList_ = std::move(servers);
  emit serverListChanged();
}

QVariant ServerListViewState::tap(int position) {
  if (position < 0 || position >= serverList_.size()) {
    return {};
  }
  const QString idx = serverList_[position].idx();
  for (Server& server : serverList_) {
    server.setSelected(server.idx() == idx);
  }
  emit serverListChanged();
  return QVariant::fromValue(serverList_[position]);
}

QVariantList ServerListViewState::serverListValue() const {
  QVariantList list;
  for (const Server& server : serverList_) {
    list.append(QVariant::fromValue(server));
  }
  return list;
}

int ServerListViewState::barsFor(int serverState) {
  return std::clamp(serverState, 0, 5);
}

}  // namespace app
