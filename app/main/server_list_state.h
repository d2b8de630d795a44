#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QVariant>

#include "app/controller_client.h"
#include "app/model/server.h"

namespace app {

// The server list screen's truth: the servers it shows, marked by the server the main screen held
// when it opened the page (matched by "idx"), and whether a fetch is running. It starts from the
// last list the app loaded, so the page has rows at once, and fetches a fresh one.
class ServerListState final : public QObject {
  Q_OBJECT

 public:
  ServerListState(ControllerClient controller, std::optional<Server> initialServer,
                  QList<Server> initialList = {}, QObject* parent = nullptr);

  // Fetches and applies the list; a failed fetch leaves the list as it was. A refresh while one
  // runs is ignored.
  void refresh();
  QCoro::Task<> loadList();
  // Marks the server at `position` and returns it (the page then closes with it).
  QVariant tap(int position);
  // The page lets its state go when it ends; a fetch still running then changes nothing.
  void release() { deleteLater(); }

  const QList<Server>& serverList() const { return serverList_; }
  bool loading() const { return loading_; }
  // The bars lit (0 to 5) for a server state, and the strength they stand for (0.0 to 1.0).
  static int barsFor(int serverState);

 signals:
  void serverListChanged();
  void loadingChanged();
  // A fetch brought a fresh list (unmarked, in the controller's order).
  void listLoaded(const QList<Server>& servers);

 private:
  ControllerClient controller_;
  std::optional<Server> selectedServer_;
  QList<Server> serverList_;
  bool loading_ = false;
};

}  // namespace app
