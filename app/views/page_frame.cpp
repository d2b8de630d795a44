/*
 * Gives a page its background, back button and title, and sends both ways out, the button and
 * Escape, to the navigator's pop(). Nothing here calls placeTopBar(); that is left to derived
 * pages, and the title's size depends on its text.
 */
#include "app/views/page_frame.h"

#include <QKeyEvent>

#include "app/views/back_button.h"
#include "app/views/theme.h"

namespace app {

PageFrame::PageFrame(Navigator& navigator, QWidget* parent)
    : QWidget(parent),
      navigator_(&navigator),
      back_(new BackButton(this)),
      title_(new QLabel(this)) {
  const Theme& theme = Theme::get();
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, theme.background);
  palette.setColor(QPalette::WindowText, theme.listText);
  setPalette(palette);
  title_->setFont(theme.listFont(18));
  connect(back_, &QAbstractButton::clicked, this, [this] {
    if (navigator_) {
      navigator_->pop();
    }
  });
}

void PageFrame::placeTopBar() {
  const int barMiddle = kTopBarHeight / 2;
  // The arrow's square (12, 16, 24, 24) grows by 10 on each side to (2, 6, 44, 44).
  back_->setGeometry(QRect(12, barMiddle - 12, 24, 24).adjusted(-kReach, -kReach, kReach, kReach));
  const QSize title = title_->sizeHint();
  title_->setGeometry(48, barMiddle - title.height() / 2, title.width(), title.height());
}

void PageFrame::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Focus inside the page also brings Escape to keyPressEvent(), as a key the button ignores goes
  // up to its parent.
  back_->setFocus(Qt::OtherFocusReason);
}

void PageFrame::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && navigator_) {
    navigator_->pop();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace app
