/*
 * Holds the rows of the server list page and renews them from the controller. The constructor
 * marks the held server in the initial list and starts a fetch at once; loadList() later replaces
 * the rows, marks them again and signals. refresh() sets loading_ and loadList() clears it on
 * every way out, so a second refresh() in between does nothing.
 */
#include "app/main/server_list_state.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>

#include "app/failures.h"
#include "app/main/flow_launcher.h"
#include "app/model/fetch_server.h"

Q_LOGGING_CATEGORY(lcServerList, "tarvoneth.app.serverlist")

namespace app {

namespace {

// Marks the server with the held server's "idx", and no other.
void MarkHeld(QList<Server>& servers, const std::optional<Server>& held) {
  // Turns true at the first match, so of two entries with the same idx only the earlier is marked.
  // Without a held server every mark is cleared.
  bool marked = false;
  for (Server& server : servers) {
    const bool match = !marked && held && server.idx() == held->idx();
    server.setSelected(match);
    marked = marked || match;
  }
}

}  // namespace

ServerListState::ServerListState(ControllerClient controller, std::optional<Server> initialServer,
                                 QList<Server> initialList, QObject* parent)
    : QObject(parent),
      controller_(std::move(controller)),
      selectedServer_(std::move(initialServer)),
      serverList_(std::move(initialList)) {
  MarkHeld(serverList_, selectedServer_);
  refresh();
}

void ServerListState::refresh() {
  if (loading_) {
    return;
  }
  loading_ = true;
  emit loadingChanged();
  LaunchFlow(loadList(), QStringLiteral("loadList"), {});
}

QCoro::Task<> ServerListState::loadList() {
  // This object can be deleted while the fetch is suspended, so after the co_await its members are
  // touched only once this pointer proves non-null.
  QPointer<ServerListState> self(this);
  // However the fetch ends (a list, a failure, a shape failure), it no longer runs.
  const auto guard = qScopeGuard([self] {
    if (self) {
      self->loading_ = false;
      emit self->loadingChanged();
    }
  });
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
  emit listLoaded(servers);
  MarkHeld(servers, selectedServer_);
  serverList_ = std::move(servers);
  emit serverListChanged();
}

QVariant ServerListState::tap(int position) {
  // A position outside the list gives an invalid QVariant and leaves the marks alone.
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

int ServerListState::barsFor(int serverState) {
  // For example, -1 gives 0, 3 stays 3 and 9 gives 5.
  return std::clamp(serverState, 0, 5);
}

}  // namespace app
