/*
 * Shows the connection's phase as a status line, a power button and a server row, and passes
 * clicks on to the state object. A click changes nothing here directly: the state answers with
 * stateChanged, and showState then reads everything afresh. resizeEvent works out where the column
 * stands, and paintEvent draws the status from what those two have stored.
 */
#include "app/views/connection_view.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>
#include <QtMath>

#include "app/main/screen_log.h"
#include "app/views/theme.h"
#include "app/views/view_assets.h"

namespace app {
namespace {

constexpr int kPanel = 440;
constexpr int kSpacing = 22;

}  // namespace

// `l10n` is kept by reference and must outlive the view. The state is held in a QPointer, which
// turns null when the state is destroyed, and showState allows for that.
ConnectionView::ConnectionView(VPNMainState& state, const Localization& l10n,
                               const QString& assetsPath, QWidget* parent)
    : QWidget(parent),
      state_(&state),
      l10n_(l10n),
      pattern_(LoadUiImage(assetsPath, QStringLiteral("assets/ui/round-pattern.png"))),
      power_(new PowerButton(assetsPath, this)),
      row_(new ServerRow(assetsPath, l10n.change(), this)) {
  setObjectName(QStringLiteral("connectionView"));
  connect(power_, &QAbstractButton::clicked, &state, &VPNMainState::toggleVPN);
  connect(row_, &QAbstractButton::clicked, &state, &VPNMainState::changeServer);
  connect(&state, &VPNMainState::stateChanged, this, &ConnectionView::showState);
  power_->setActionNames(l10n.texts().connectVpn(), l10n.texts().disconnectVpn());
  // showState does not touch these texts, so they are renewed here. Its status line then differs
  // in the new language, which counts as a change and is logged again.
  connect(&l10n, &Localization::languageChanged, this, [this] {
    row_->setChangeText(l10n_.change());
    power_->setActionNames(l10n_.texts().connectVpn(), l10n_.texts().disconnectVpn());
    showState();
  });
  // Fills in the status while `logging_` is still false, so changes before the event loop runs add
  // no lines; the timer then logs the status reached by that time.
  showState();
  // The first line states the status that the view opens with; later ones follow its changes.
  QTimer::singleShot(0, this, [this] {
    logging_ = true;
    LogScreen(QStringLiteral("status: ") + statusText());
  });
}

void ConnectionView::showState() {
  const std::optional<ConnectionLook> look = state_ ? LookOf(state_->phase()) : std::nullopt;
  if (!look) {
    return;  // quitting: the screen keeps what it showed
  }
  using Status = ConnectionLook::Status;
  const QString status = look->status == Status::kConnecting     ? l10n_.connecting()
                         : look->status == Status::kReconnecting ? l10n_.texts().reconnecting()
                         : look->status == Status::kConnected    ? l10n_.vpnConnected()
                         : look->status == Status::kElsewhere    ? l10n_.texts().inUseElsewhere()
                                                                 : l10n_.vpnDisconnected();
  // stateChanged can arrive with the status unchanged, so the old text is compared before it is
  // overwritten and the log gets a line only when the words differ.
  const bool changed = status != status_;
  status_ = status;
  update();
  power_->setState(look->powerOn, look->busy);
  power_->setRecovering(look->recovering);
  row_->setServer(state_->serverInfo());
  if (changed && logging_) {
    LogScreen(QStringLiteral("status: ") + status);
  }
}

QRect ConnectionView::panelRect() const {
  // In a view 400 wide the left edge is (400 - 440) / 2 = -20, so 20 pixels are cut off on either
  // side.
  return {(width() - kPanel) / 2, (height() - kPanel) / 2, kPanel, kPanel};
}

void ConnectionView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QRect panel = panelRect();
  // This must be the font that paintEvent uses, or the text would no longer fit the height kept
  // for it.
  const int statusHeight = qCeil(QFontMetricsF(Theme::get().font(20, true)).height());
  const int column = statusHeight + kSpacing + power_->height() + kSpacing + row_->height();
  // Centres the column in the panel. With heights of 30, 150 and 40 it would be 30 + 22 + 150 + 22
  // + 40 = 264, starting (440 - 264) / 2 = 88 below the panel's top.
  int top = panel.top() + (panel.height() - column) / 2;
  statusBox_ = QRectF(panel.left(), top, panel.width(), statusHeight);
  top += statusHeight + kSpacing;
  power_->move(panel.left() + (panel.width() - power_->width()) / 2, top);
  top += power_->height() + kSpacing;
  row_->move(panel.left() + (panel.width() - row_->width()) / 2, top);
}

void ConnectionView::paintEvent(QPaintEvent*) {
  const Theme& theme = Theme::get();
  QPainter painter(this);
  DrawCropped(painter, QRectF(panelRect()), pattern_);
  // The status, centred on its own width, which may put it between pixels.
  const QFont font = theme.font(20, true);
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  painter.setPen(theme.text);
  const qreal left =
      statusBox_.left() + (statusBox_.width() - metrics.horizontalAdvance(status_)) / 2;
  // drawText takes the baseline at this point, not the top of the text, so the ascent is added to
  // the box's top.
  painter.drawText(QPointF(left, statusBox_.top() + metrics.ascent()), status_);
}

}  // namespace app
