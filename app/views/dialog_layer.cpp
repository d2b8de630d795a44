/*
 * Dims the parent widget and draws a card on it that holds two labels and a row of buttons. The
 * card's place is worked out afresh in cardRect(), which layout, painting and the hit test all
 * read, so they agree on where it is. A new text, a new button or a resized parent leads to
 * place(). The focus is saved in open() and given back in close().
 */
#include "app/views/dialog_layer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/views/theme.h"

namespace app {
namespace {

constexpr int kCardWidth = 300;
constexpr int kPadding = 24;
constexpr int kSpacing = 14;
constexpr int kButtonSpacing = 8;
constexpr qreal kRadius = 14;

QLabel* MakeText(QWidget* parent, const QString& name, const QFont& font, const QColor& colour) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setFont(font);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextFormat(Qt::PlainText);  // controller texts are shown as they are, never as markup
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

}  // namespace

DialogLayer::DialogLayer(QWidget* parent)
    : QWidget(parent),
      title_(MakeText(this, QStringLiteral("dialogTitle"), Theme::get().font(18, true),
                      Theme::get().text)),
      message_(MakeText(this, QStringLiteral("dialogMessage"), Theme::get().font(14),
                        Theme::get().secondaryText)) {
  // The layer itself holds the focus only where it has no button (for Escape): Tab never
  // stops on it.
  setFocusPolicy(Qt::NoFocus);
  // The layer follows the parent's size through this filter, see eventFilter(). The parent is
  // dereferenced here, so it must not be null.
  parent->installEventFilter(this);
  hide();
}

void DialogLayer::open() {
  // Only a hidden layer records the focus: on a repeated call it is normally on one of the layer's
  // own buttons, and the remembered widget would be overwritten with null.
  if (!isVisible()) {
    QWidget* focus = QApplication::focusWidget();
    focusBeneath_ = focus != nullptr && !isAncestorOf(focus) ? focus : nullptr;
  }
  place();
  show();
  raise();
  if (!buttons_.isEmpty()) {
    buttons_.first()->setFocus(Qt::OtherFocusReason);
  } else {
    setFocus(Qt::OtherFocusReason);
  }
}

void DialogLayer::close() {
  hide();
  // The QPointer is null if the widget was destroyed while the dialog was open.
  if (focusBeneath_ && focusBeneath_->isVisible()) {
    focusBeneath_->setFocus(Qt::OtherFocusReason);
  }
  focusBeneath_ = nullptr;
}

bool DialogLayer::focusNextPrevChild(bool next) {
  // Round the buttons, never out to the window beneath.
  if (buttons_.isEmpty()) {
    return true;
  }
  const qsizetype count = buttons_.size();
  const qsizetype at = buttons_.indexOf(QApplication::focusWidget());
  // With three buttons, Tab from the last gives (2 + 1) % 3 = 0 and Shift+Tab from the first (0 +
  // 2) % 3 = 2. Adding count - 1 keeps the sum from going negative. Focus outside the buttons goes
  // to the first.
  const qsizetype to = at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count;
  buttons_[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void DialogLayer::setTexts(const QString& title, const QString& message) {
  title_->setText(title);
  message_->setText(message);
  place();
  // The layer paints the card itself, and a new text can change the card's height while the layer
  // keeps its size, so the repaint is asked for here.
  update();
}

DialogButton* DialogLayer::addButton(DialogButton::Look look, const QString& text) {
  auto* button = new DialogButton(look, text, this);
  buttons_.append(button);
  place();
  return button;
}

// With texts 22 and 40 high and buttons of 36, the height is 24 + 22 + 14 + 40 + 24 = 124, plus 14
// + 36 for the buttons: 174.
QRect DialogLayer::cardRect() const {
  const int inner = kCardWidth - 2 * kPadding;
  int height = kPadding + title_->heightForWidth(inner) + kSpacing +
               message_->heightForWidth(inner) + kPadding;
  int buttonHeight = 0;
  for (const DialogButton* button : buttons_) {
    buttonHeight = std::max(buttonHeight, button->sizeHint().height());
  }
  if (!buttons_.isEmpty()) {
    height += kSpacing + buttonHeight;
  }
  // Centred, the lower pixel of two.
  return {(width() - kCardWidth) / 2, (this->height() - height + 1) / 2, kCardWidth, height};
}

void DialogLayer::place() {
  // The layer is sized first, because cardRect() centres the card in its width() and height().
  if (parentWidget() != nullptr) {
    setGeometry(parentWidget()->rect());
  }
  const QRect card = cardRect();
  const int inner = card.width() - 2 * kPadding;
  int top = card.top() + kPadding;
  const int titleHeight = title_->heightForWidth(inner);
  title_->setGeometry(card.left() + kPadding, top, inner, titleHeight);
  top += titleHeight + kSpacing;
  const int messageHeight = message_->heightForWidth(inner);
  message_->setGeometry(card.left() + kPadding, top, inner, messageHeight);
  top += messageHeight + kSpacing;
  // QRect::right() is the last pixel inside, hence the + 1. A card at 50 gives 349 + 1 - 24 = 326;
  // a button 80 wide then starts at 246 and the one before it ends at 238.
  int right = card.right() + 1 - kPadding;
  // Laid out from the right, so the last button added is the rightmost and Tab moves left to
  // right.
  for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
    const QSize size = (*it)->sizeHint();
    (*it)->setGeometry(right - size.width(), top, size.width(), size.height());
    right -= size.width() + kButtonSpacing;
  }
}

void DialogLayer::paintEvent(QPaintEvent*) {
  const Theme& theme = Theme::get();
  QPainter painter(this);
  painter.fillRect(rect(), theme.scrim);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme.background);
  painter.drawRoundedRect(QRectF(cardRect()), kRadius, kRadius);
}

void DialogLayer::mousePressEvent(QMouseEvent* event) {
  // A press on the card does nothing, but the event stays accepted and does not go on to the
  // parent.
  if (!cardRect().contains(event->position().toPoint())) {
    emit outsideClicked();
  }
}

void DialogLayer::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    emit outsideClicked();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool DialogLayer::eventFilter(QObject* watched, QEvent* event) {
  // The parent already has its new size when its Resize event is delivered, so place() can read it
  // here.
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    place();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace app
