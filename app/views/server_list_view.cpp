#include "app/views/server_list_view.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QtMath>

#include "app/main/screen_log.h"
#include "app/views/keyboard_focus.h"
#include "app/views/theme.h"

namespace app {
namespace {

constexpr int kSideMargin = 16;
constexpr int kRowSpacing = 10;
constexpr int kRowPitch = ServerListRow::kHeight + kRowSpacing;

// The circular-arrow glyph, drawn as text.
class RefreshButton final : public QAbstractButton {
 public:
  explicit RefreshButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("refreshButton"));
    setAccessibleName(QStringLiteral("Refresh"));
    setText(QStringLiteral("\u27f3"));
    setFont(Theme::get().font(22));
    KeyboardFocus::Take(*this);
    setCursor(Qt::PointingHandCursor);
  }

  QSize sizeHint() const override {
    const QFontMetricsF metrics(font());
    return QSizeF(metrics.horizontalAdvance(text()), metrics.height()).toSize();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(Theme::get().listText);
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
  }
};

}  // namespace

ServerListView::ServerListView(ServerListState* state, Navigator& navigator,
                               const Localization& l10n, const QString& assetsPath, QWidget* parent)
    : PageFrame(navigator, parent),
      state_(state),
      l10n_(l10n),
      assetsPath_(assetsPath),
      progress_(new BusyRing(BusyRing::Look::kDots, Theme::get().indicator, this)),
      refresh_(new RefreshButton(this)),
      scroll_(new QScrollArea(this)),
      list_(new QWidget) {
  setObjectName(QStringLiteral("serverListView"));
  titleLabel().setObjectName(QStringLiteral("listTitle"));
  progress_->setObjectName(QStringLiteral("listProgress"));
  progress_->setFixedSize(18, 18);

  // A plain list that scrolls by wheel or drag; no frame, no bars.
  scroll_->setObjectName(QStringLiteral("serverList"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(false);
  // Only the rows take the focus, never the area that scrolls them (Tab would ring the whole
  // list, and its arrow keys would scroll instead of moving between rows).
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->viewport()->setFocusPolicy(Qt::NoFocus);
  scroll_->viewport()->setAutoFillBackground(false);
  list_->setAutoFillBackground(false);
  scroll_->setWidget(list_);

  connect(refresh_, &QAbstractButton::clicked, this, [this] {
    if (state_) {
      state_->refresh();
    }
  });
  if (state_) {
    connect(state_, &ServerListState::serverListChanged, this, &ServerListView::showList);
    connect(state_, &ServerListState::loadingChanged, this,
            [this] { progress_->setRunning(state_ && state_->loading()); });
    progress_->setRunning(state_->loading());
  }
  connect(&l10n, &Localization::languageChanged, this, &ServerListView::showTexts);
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeRows(); });
  showList();
  QTimer::singleShot(0, this, [] { LogScreen(QStringLiteral("page: server list")); });
}

ServerListView::~ServerListView() {
  // The rows go before the scroll area: nothing may place them while it is taken down.
  scroll_->verticalScrollBar()->disconnect(this);
  LogScreen(QStringLiteral("page: server list closed"));
  if (state_) {
    state_->release();
  }
}

void ServerListView::showList() {
  servers_ = state_ ? state_->serverList() : QList<Server>();
  // Rows keep their widgets and get the server now at their position: a refresh redraws in place.
  showTexts();
  placeRows(true);
}

void ServerListView::showTexts() {
  const AppLocalizations& texts = l10n_.texts();
  titleLabel().setText(texts.selectServer());
  backButton()->setAccessibleName(texts.back());
  refresh_->setAccessibleName(texts.refresh());
  for (ServerListRow* row : std::as_const(rows_)) {
    const Server& server = row->server();
    row->setAccessibleDescription(
        texts.serverRowDescription(static_cast<int>(server.state()), server.isSelected()));
  }
  placeChildren();
}

ServerListRow* ServerListView::makeRow() {
  auto* row = new ServerListRow(assetsPath_, list_);
  row->installEventFilter(this);
  connect(row, &QAbstractButton::clicked, this, [this, row] {
    const int position = rows_.key(row, -1);
    if (position >= 0 && state_ && navigator()) {
      navigator()->pop(state_->tap(position));
    }
  });
  return row;
}

void ServerListView::bindRow(ServerListRow* row, int position) {
  const Server& server = servers_[position];
  row->setObjectName(QStringLiteral("serverRow") + QString::number(position));
  row->setServer(server);
  row->setAccessibleDescription(
      l10n_.texts().serverRowDescription(static_cast<int>(server.state()), server.isSelected()));
}

ServerListRow* ServerListView::rowWidget(int position, bool sort) {
  if (position < 0 || position >= servers_.size()) {
    return nullptr;
  }
  ServerListRow*& row = rows_[position];
  if (row == nullptr) {
    row = spare_.isEmpty() ? makeRow() : spare_.takeLast();
    bindRow(row, position);
    row->show();
    row->setGeometry(0, position * kRowPitch, scroll_->width(), ServerListRow::kHeight);
    if (sort) {
      sortTabOrder();
    }
  }
  return row;
}

void ServerListView::sortTabOrder() {
  // The rows' widgets follow one another in list order, after the first row's, wherever that
  // stands in the window's chain.
  ServerListRow* previous = nullptr;
  for (ServerListRow* row : std::as_const(rows_)) {
    if (previous != nullptr) {
      QWidget::setTabOrder(previous, row);
    }
    previous = row;
  }
}

void ServerListView::placeRows(bool rebind) {
  const int count = static_cast<int>(servers_.size());
  const int top = scroll_->verticalScrollBar()->value();
  const int first = top / kRowPitch;
  const int last = std::min(count - 1, (top + scroll_->viewport()->height() - 1) / kRowPitch);
  const auto wanted = [&](int position) {
    return position == 0 || position == count - 1 || (position >= first && position <= last);
  };
  // The widgets of rows out of view wait, hidden, for rows coming into view; the focused row
  // keeps its widget.
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (it.key() < count && (wanted(it.key()) || it.value()->hasFocus())) {
      ++it;
      continue;
    }
    it.value()->hide();
    spare_.append(it.value());
    it = rows_.erase(it);
  }
  if (rebind) {
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
      bindRow(it.value(), it.key());
    }
  }
  if (count > 0) {
    const qsizetype before = rows_.size();
    rowWidget(0, false);
    for (int position = std::max(first, 1); position <= last; ++position) {
      rowWidget(position, false);
    }
    rowWidget(count - 1, false);
    if (rows_.size() != before || rebind) {
      sortTabOrder();
    }
  }
}

ServerListRow* ServerListView::showRow(int position) {
  ServerListRow* row = rowWidget(position);
  if (row != nullptr) {
    scroll_->ensureWidgetVisible(row);
  }
  return rows_.value(position);
}

bool ServerListView::focusNeighbourRow(bool next) {
  // The neighbour gets a widget first when it has none, and is scrolled into view.
  auto* focused = qobject_cast<ServerListRow*>(QApplication::focusWidget());
  const int position = focused != nullptr ? rows_.key(focused, -1) : -1;
  if (position >= 0) {
    if (ServerListRow* target = showRow(position + (next ? 1 : -1))) {
      target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  return false;
}

bool ServerListView::focusNextPrevChild(bool next) {
  // From a row to its neighbour in the list; past either end, the window's chain goes on.
  return focusNeighbourRow(next) || PageFrame::focusNextPrevChild(next);
}

bool ServerListView::eventFilter(QObject* watched, QEvent* event) {
  // Down and Up move between the rows and stop at the ends of the list.
  if (event->type() == QEvent::KeyPress && qobject_cast<ServerListRow*>(watched) != nullptr) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
      focusNeighbourRow(key == Qt::Key_Down);
      return true;
    }
  }
  return PageFrame::eventFilter(watched, event);
}

void ServerListView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeChildren();
}

void ServerListView::placeChildren() {
  placeTopBar();
  const int barMiddle = kTopBarHeight / 2;
  const QFontMetricsF glyph(refresh_->font());
  const QSize refresh(qCeil(glyph.horizontalAdvance(refresh_->text())), qCeil(glyph.height()));
  const int refreshTop = qFloor(barMiddle - glyph.height() / 2);
  refresh_->setGeometry(
      QRect(width() - 18 - refresh.width(), refreshTop, refresh.width(), refresh.height())
          .adjusted(-kReach, -kReach, kReach, kReach));
  progress_->move(width() - 48 - progress_->width(), barMiddle - progress_->height() / 2);

  scroll_->setGeometry(kSideMargin, kTopBarHeight, width() - 2 * kSideMargin,
                       height() - kTopBarHeight);
  const int rowWidth = scroll_->width();
  list_->resize(rowWidth, std::max(0, static_cast<int>(servers_.size()) * kRowPitch - kRowSpacing));
  for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
    it.value()->setGeometry(0, it.key() * kRowPitch, rowWidth, ServerListRow::kHeight);
  }
  placeRows();
}

}  // namespace app
