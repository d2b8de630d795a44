#include "app/views/server_list_view.h"

#include <QFontMetricsF>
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

ServerListView::ServerListView(ServerListViewState* state, Navigator& navigator,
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
  scroll_->viewport()->setAutoFillBackground(false);
  list_->setAutoFillBackground(false);
  scroll_->setWidget(list_);

  connect(refresh_, &QAbstractButton::clicked, this, [this] {
    if (state_) {
      state_->refresh();
    }
  });
  if (state_) {
    connect(state_, &ServerListViewState::serverListChanged, this, &ServerListView::showList);
    connect(state_, &ServerListViewState::loadingChanged, this,
            [this] { progress_->setRunning(state_ && state_->loading()); });
    progress_->setRunning(state_->loading());
  }
  connect(&l10n, &Localization::languageChanged, this, &ServerListView::showTexts);
  showList();
  QTimer::singleShot(0, this, [] { LogScreen(QStringLiteral("page: server list")); });
}

ServerListView::~ServerListView() {
  LogScreen(QStringLiteral("page: server list closed"));
  if (state_) {
    state_->release();
  }
}

void ServerListView::showList() {
  const QList<Server> servers = state_ ? state_->serverList() : QList<Server>();
  // Rows are kept and given the server now at their position, so a refresh redraws in place.
  while (rows_.size() > servers.size()) {
    delete rows_.takeLast();
  }
  while (rows_.size() < servers.size()) {
    auto* row = new ServerListRow(assetsPath_, list_);
    const auto position = rows_.size();
    row->setObjectName(QStringLiteral("serverRow") + QString::number(position));
    connect(row, &QAbstractButton::clicked, this, [this, position] {
      if (state_ && navigator()) {
        navigator()->pop(state_->tap(static_cast<int>(position)));
      }
    });
    row->show();
    rows_.append(row);
  }
  for (qsizetype i = 0; i < servers.size(); ++i) {
    rows_[i]->setServer(servers[i]);
  }
  showTexts();
}

void ServerListView::showTexts() {
  const AppLocalizations& texts = l10n_.texts();
  titleLabel().setText(texts.selectServer());
  backButton()->setAccessibleName(texts.back());
  refresh_->setAccessibleName(texts.refresh());
  for (ServerListRow* row : rows_) {
    const Server& server = row->server();
    row->setAccessibleDescription(
        texts.serverRowDescription(static_cast<int>(server.state()), server.isSelected()));
  }
  placeChildren();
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
  int top = 0;
  for (ServerListRow* row : rows_) {
    row->setGeometry(0, top, rowWidth, ServerListRow::kHeight);
    top += ServerListRow::kHeight + kRowSpacing;
  }
  list_->resize(rowWidth, std::max(0, top - kRowSpacing));
}

}  // namespace app
