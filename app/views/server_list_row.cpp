/*
 * Paints one list entry in layers: background, hover tint, flag, then the shortened label; the
 * load bars are a child widget. Apart from the bars and the accessible name, which setServer sets
 * at once, the look is worked out from server_ at paint time, so a row can be given another server
 * whenever needed. resizeEvent places the bars and labelRect ends the label before them, so the
 * label's room is right only after the row has its size.
 */
#include "app/views/server_list_row.h"

#include <QFontMetricsF>
#include <QPainter>

#include "app/views/flag_cache.h"
#include "app/views/keyboard_focus.h"
#include "app/views/theme.h"
#include "app/views/view_assets.h"

namespace app {
namespace {

// Half of kHeight, which makes the ends full half circles; the two have to change together.
constexpr qreal kRadius = 30;
constexpr qreal kFlagLeft = 20;
constexpr QSizeF kFlagFrame(32, 24);
constexpr qreal kLabelGap = 12;
constexpr int kIconRight = 20;

}  // namespace

ServerListRow::ServerListRow(const QString& assetsPath, QWidget* parent)
    : QAbstractButton(parent), assetsPath_(assetsPath), icon_(new StateIcon(this)) {
  KeyboardFocus::Take(*this);
  setFixedHeight(kHeight);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
}

void ServerListRow::setServer(const Server& server) {
  server_ = server;
  icon_->setBars(static_cast<int>(server.state()));
  setAccessibleName(label());
  update();
}

QString ServerListRow::label() const {
  return ServerLabel(server_);
}

QRect ServerListRow::labelRect() const {
  const QFontMetricsF metrics(Theme::get().listFont(16));
  // 20 + 32 + 12 puts the label 64 from the left. A text height of 23 gives a top of floor(18.5) =
  // 18.
  const qreal left = kFlagLeft + kFlagFrame.width() + kLabelGap;
  const qreal height = metrics.height();
  const qreal right = icon_->geometry().left() - kLabelGap;
  // Centred on a whole pixel, the upper one of two.
  return QRectF(left, std::floor((kHeight - height) / 2), std::max<qreal>(0, right - left), height)
      .toAlignedRect();
}

void ServerListRow::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  icon_->move(width() - kIconRight - icon_->width(), (height() - icon_->height()) / 2);
}

void ServerListRow::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  update();
}

void ServerListRow::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  update();
}

void ServerListRow::paintEvent(QPaintEvent*) {
  const Theme& theme = Theme::get();
  const bool marked = server_.isSelected();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());

  painter.setPen(marked ? QPen(theme.selection, 1) : Qt::NoPen);
  painter.setBrush(marked ? theme.background : theme.listRow);
  // The 1 wide pen reaches half a pixel to each side of its path, so the outlined box is drawn 0.5
  // in with its radius cut by the same 0.5. Without a pen the fill takes the whole box.
  painter.drawRoundedRect(marked ? box.adjusted(0.5, 0.5, -0.5, -0.5) : box,
                          marked ? kRadius - 0.5 : kRadius, marked ? kRadius - 0.5 : kRadius);
  // Laid over the background but under the flag and label, so those keep their own colours.
  if (underMouse()) {
    QColor tint = theme.selection;
    tint.setAlphaF(0.1f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(box, kRadius, kRadius);
  }

  // The flag, its frame outlined only on the marked row.
  const QRectF frame(QPointF(kFlagLeft, std::round((box.height() - kFlagFrame.height()) / 2)),
                     kFlagFrame);
  // Read when first painted, once per country.
  DrawCropped(painter, frame.adjusted(1, 1, -1, -1),
              FlagCache::get().flag(assetsPath_, server_.countryCode(), devicePixelRatioF()));
  if (marked) {
    painter.setPen(QPen(theme.selectedFlagFrame, 0.3));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame.adjusted(0.15, 0.15, -0.15, -0.15));
  }

  painter.setFont(theme.listFont(16));
  painter.setPen(marked ? theme.selection : theme.listText);
  const QRect text = labelRect();
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   painter.fontMetrics().elidedText(label(), Qt::ElideRight, text.width()));
}

}  // namespace app
