/*
 * Draws the button for the chosen server and works out how much of its label fits. The setters
 * store what is shown, renew the accessible name and ask for a repaint; the flag is loaded when
 * the server is set, not while painting. labelRoom and paintEvent each measure "Change" and the
 * arrow from the right edge, so fonts and gaps have to be changed in both or the label is cut in
 * the wrong place.
 */
#include "app/views/server_row.h"

#include <QFontMetricsF>
#include <QPainter>

#include "app/views/flag_cache.h"
#include "app/views/keyboard_focus.h"
#include "app/views/theme.h"
#include "app/views/view_assets.h"

namespace app {
namespace {

constexpr QSize kSize(260, 52);
constexpr qreal kRadius = 25;
constexpr qreal kMargin = 16;
constexpr QSizeF kFlagFrame(30, 22);
constexpr qreal kFlagSpacing = 10;
constexpr qreal kArrowSpacing = 4;
constexpr qreal kLabelGap = 8;  // between the label's end and "Change"
const QString kArrow = QStringLiteral("\u203a");

// The text's own box, vertically centred in the row on a whole pixel (the upper one of two).
QRectF CentredText(const QFontMetricsF& metrics, qreal x, qreal width, qreal rowHeight) {
  // A text height of 23 in the 52 high row gives floor(14.5) = 14.
  const qreal height = metrics.height();
  return {x, std::floor((rowHeight - height) / 2), width, height};
}

}  // namespace

ServerRow::ServerRow(const QString& assetsPath, const QString& changeText, QWidget* parent)
    : QAbstractButton(parent), assetsPath_(assetsPath), changeText_(changeText) {
  setObjectName(QStringLiteral("serverRow"));
  KeyboardFocus::Take(*this);
  setFixedSize(kSize);
  setCursor(Qt::PointingHandCursor);
}

void ServerRow::setServer(const std::optional<Server>& server) {
  server_ = server;
  // Without a server the code, the flag and the label are all empty, while "Change" and the arrow
  // are still drawn.
  flagCode_ = server ? server->countryCode().toLower() : QString();
  flag_ = server ? LoadFlag(assetsPath_, server->countryCode()) : QPixmap();
  setAccessibleName(label() + QLatin1Char(' ') + changeText_);
  update();
}

void ServerRow::setChangeText(const QString& text) {
  changeText_ = text;
  setAccessibleName(label() + QLatin1Char(' ') + changeText_);
  update();
}

QString ServerRow::label() const {
  return server_ ? ServerLabel(*server_) : QString();
}

QRectF ServerRow::labelRoom() const {
  const Theme& theme = Theme::get();
  const QFontMetricsF change(theme.font(14));
  const QFontMetricsF arrow(theme.font(20));
  // With "Change" 50 wide and the arrow 7, the right end is 260 - 16 - 7 - 4 - 50 - 8 = 175. The
  // left is 16 + 30 + 10 = 56, which leaves the label 119.
  const qreal right = width() - kMargin - arrow.horizontalAdvance(kArrow) - kArrowSpacing -
                      change.horizontalAdvance(changeText_) - kLabelGap;
  const qreal left = kMargin + kFlagFrame.width() + kFlagSpacing;
  // A long translation of "Change" can push the right end past the left; the room is then zero,
  // not negative.
  return {left, 0, std::max<qreal>(0, right - left), qreal(height())};
}

QString ServerRow::shownLabel() const {
  // Has to be the font paintEvent draws the label with, or the cut is measured for other letter
  // widths.
  const QFontMetricsF metrics(Theme::get().font(16));
  return metrics.elidedText(label(), Qt::ElideRight, labelRoom().width());
}

void ServerRow::paintEvent(QPaintEvent*) {
  const Theme& theme = Theme::get();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  const qreal h = box.height();

  painter.setPen(QPen(theme.rowOutline, 1));
  painter.setBrush(theme.background);
  painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);

  // The flag in a thin grey frame.
  const QRectF frame(QPointF(kMargin, std::round((h - kFlagFrame.height()) / 2)), kFlagFrame);
  // The picture stays one pixel inside the frame on each side, and the 1 wide outline, centred 0.5
  // in, fills just that pixel.
  DrawCropped(painter, frame.adjusted(1, 1, -1, -1), flag_);
  painter.setPen(QPen(theme.flagFrame, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));

  // The label.
  const QFont labelFont = theme.font(16);
  painter.setFont(labelFont);
  painter.setPen(theme.text);
  const QRectF room = labelRoom();
  painter.drawText(CentredText(QFontMetricsF(labelFont), room.left(), room.width(), h),
                   Qt::AlignLeft | Qt::AlignVCenter, shownLabel());

  // "Change" and the arrow, at the right end.
  const QFont changeFont = theme.font(14);
  const QFont arrowFont = theme.font(20);
  const QFontMetricsF changeMetrics(changeFont);
  const QFontMetricsF arrowMetrics(arrowFont);
  const qreal arrowWidth = arrowMetrics.horizontalAdvance(kArrow);
  const qreal changeWidth = changeMetrics.horizontalAdvance(changeText_);
  const qreal arrowLeft = box.width() - kMargin - arrowWidth;
  const qreal changeLeft = arrowLeft - kArrowSpacing - changeWidth;
  painter.setPen(theme.secondaryText);
  painter.setFont(changeFont);
  // drawText clips to its box, so the box is made one wider than the measured advance to allow for
  // rounding. The arrow below gets the same.
  painter.drawText(CentredText(changeMetrics, changeLeft, changeWidth + 1, h),
                   Qt::AlignLeft | Qt::AlignVCenter, changeText_);
  painter.setFont(arrowFont);
  painter.drawText(CentredText(arrowMetrics, arrowLeft, arrowWidth + 1, h),
                   Qt::AlignLeft | Qt::AlignVCenter, kArrow);
}

}  // namespace app
