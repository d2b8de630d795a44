#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QMap>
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
//
// A provider lists thousands of servers, so only the rows in view have a widget (and the first,
// the last and the focused one, which keep Tab's way into, out of and through the list); a row
// scrolled out of view hands its widget to one scrolled in. Tab and Shift+Tab walk the list
// position by position, scrolling the next row into view.
class ServerListView final : public PageFrame {
  Q_OBJECT

 public:
  ServerListView(ServerListState* state, Navigator& navigator, const Localization& l10n,
                 const QString& assetsPath, QWidget* parent = nullptr);
  ~ServerListView() override;

  QAbstractButton* refreshButton() const { return refresh_; }
  const BusyRing& progress() const { return *progress_; }
  // The rows that have a widget now, in list order (every row of a short list).
  QList<ServerListRow*> rows() const { return rows_.values(); }
  // The number of servers listed.
  int rowCount() const { return static_cast<int>(servers_.size()); }
  // Scrolls the row at `position` into view and returns its widget; null past the list's end.
  ServerListRow* showRow(int position);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Moves the focus from the focused row to the next or the one before; false at either end or
  // when no row has the focus.
  bool focusNeighbourRow(bool next);
  void showList();
  void showTexts();
  void placeChildren();
  // Gives widgets to the rows in view (and the first, last and focused) and takes them from the
  // others; `rebind` gives every kept widget its server again (the list changed).
  void placeRows(bool rebind = false);
  void bindRow(ServerListRow* row, int position);
  ServerListRow* makeRow();
  // The widget of the row at `position`, given one where it has none (put in the Tab chain
  // unless `sort` is false); null past the list.
  ServerListRow* rowWidget(int position, bool sort = true);
  // Puts the rows' widgets in list order in the window's Tab chain.
  void sortTabOrder();

  QPointer<ServerListState> state_;
  const Localization& l10n_;
  QString assetsPath_;
  BusyRing* progress_;
  QAbstractButton* refresh_;
  QScrollArea* scroll_;
  QWidget* list_;
  QList<Server> servers_;
  QMap<int, ServerListRow*> rows_;  // by position
  QList<ServerListRow*> spare_;     // hidden, for rows that scroll into view
};

}  // namespace app
