/*
 * Shows a text with an indicator beside it, running from construction until setAnimating(false),
 * and centres the two as one row by hand on each resize.
 */
#include "app/views/loading_view.h"

#include <QTimer>

#include "app/main/screen_log.h"
#include "app/views/theme.h"

namespace app {
namespace {

constexpr int kIndicatorSize = 20;
constexpr int kSpacing = 10;

}  // namespace

LoadingView::LoadingView(const QString& text, QWidget* parent)
    : QWidget(parent),
      label_(new QLabel(text, this)),
      indicator_(new BusyRing(BusyRing::Look::kDots, Theme::get().indicator, this)) {
  setObjectName(QStringLiteral("loadingView"));
  const Theme& theme = Theme::get();
  label_->setObjectName(QStringLiteral("loadingText"));
  label_->setFont(theme.font(20, true));
  QPalette palette = label_->palette();
  palette.setColor(QPalette::WindowText, theme.text);
  label_->setPalette(palette);
  label_->adjustSize();
  indicator_->setFixedSize(kIndicatorSize, kIndicatorSize);
  indicator_->setRunning(true);
  // Logged from the event loop, after the constructor has returned; with this as the context, a
  // view destroyed before then logs nothing.
  QTimer::singleShot(0, this, [] { LogScreen(QStringLiteral("loading")); });
}

void LoadingView::setAnimating(bool animating) {
  indicator_->setRunning(animating);
}

void LoadingView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QSize text = label_->sizeHint();
  // A text 200 wide in a view of 400 gives a row of 200 + 10 + 20 = 230, so the text starts at 85
  // and the indicator at 295.
  const int rowWidth = text.width() + kSpacing + kIndicatorSize;
  const int rowHeight = std::max(text.height(), kIndicatorSize);
  const int left = (width() - rowWidth) / 2;
  const int top = (height() - rowHeight) / 2;
  label_->setGeometry(left, top + (rowHeight - text.height()) / 2, text.width(), text.height());
  indicator_->move(left + text.width() + kSpacing, top + (rowHeight - kIndicatorSize) / 2);
}

}  // namespace app
