#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include "app/main/localization.h"
#include "app/main/navigator.h"
#include "app/main/server_list_state.h"
#include "app/views/busy_ring.h"
#include "app/views/page_frame.h"
#include "app/views/server_list_row.h"

namespace app {

// The server list page: the back arrow, "Select Server", a small indicator while a fresh list is
// fetched and the refresh button; below, one row per server, the held one marked. The rows of
// the last list stay shown and tappable while a refresh runs. It closes through the navigator:
// with the tapped server, or with nothing on the back arrow or Escape. It lets its state go when
// it ends.
class ServerListView final : public PageFrame {
  Q_OBJECT

 public:
  ServerListView(ServerListViewState* state, Navigator& navigator, const Localization& l10n,
                 const QString& assetsPath, QWidget* parent = nullptr);
  ~ServerListView() override;

  QAbstractButton* refreshButton() const { return refresh_; }
  const BusyRing& progress() const { return *progress_; }
  // The rows shown now, in list order.
  QList<ServerListRow*> rows() const { return rows_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showList();
  void showTexts();
  void placeChildren();

  QPointer<ServerListViewState> state_;
  const Localization& l10n_;
  QString assetsPath_;
  BusyRing* progress_;
  QAbstractButton* refresh_;
  QScrollArea* scroll_;
  QWidget* list_;
  QList<ServerListRow*> rows_;
};

}  // namespace app
