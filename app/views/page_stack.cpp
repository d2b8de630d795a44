#include "app/views/page_stack.h"

#include <QApplication>
#include <QEasingCurve>
#include <QTimer>

namespace app {
namespace {

// The standard ease timing curve: a cubic Bezier with control points (0.25, 0.1), (0.25, 1.0).
QEasingCurve Ease() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
  return curve;
}

constexpr const char* kFirstControl = "tarvonethFirstControl";

// The first control of the page in the Tab chain, or null.
QWidget* FirstFocusable(QWidget* page) {
  for (QWidget* widget = page->nextInFocusChain(); widget != page;
       widget = widget->nextInFocusChain()) {
    if (page->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) != 0 &&
        widget->isVisibleTo(page) && widget->isEnabled()) {
      return widget;
    }
  }
  return nullptr;
}

}  // namespace

PageStack::PageStack(Navigator& navigator, QWidget* mainPage, PageView pageView, QWidget* parent)
    : QWidget(parent), navigator_(&navigator), mainPage_(mainPage), pageView_(std::move(pageView)) {
  setObjectName(QStringLiteral("pageStack"));
  mainPage_->setParent(this);
  connect(&navigator, &Navigator::pushRequested, this, &PageStack::push);
  connect(&navigator, &Navigator::popRequested, this, &PageStack::pop);
}

void PageStack::SetFirstControl(QWidget& page, QWidget* control) {
  page.setProperty(kFirstControl, QVariant::fromValue<QObject*>(control));
}

QList<QWidget*> PageStack::pages() const {
  QList<QWidget*> open;
  for (const OpenPage& entry : pages_) {
    if (entry.page) {
      open.append(entry.page);
    }
  }
  return open;
}

bool PageStack::busy() const {
  for (const auto& slide : slides_) {
    if (slide && slide->state() == QAbstractAnimation::Running) {
      return true;
    }
  }
  return false;
}

void PageStack::push(QObject* pageState) {
  QWidget* page = pageView_ ? pageView_(pageState, this) : nullptr;
  if (page == nullptr) {
    // No view for it: the page closes in the next turn (its opener is waiting by then), as if
    // left by its back arrow.
    delete pageState;
    QTimer::singleShot(0, this, [this] {
      if (navigator_) {
        navigator_->pop();
      }
    });
    return;
  }
  // The page beneath keeps what had the focus there, to give it back when this one closes; once
  // covered, it is hidden: neither Tab nor a screen reader reaches what no one can see.
  QWidget* covered = topPage();
  pages_.append(OpenPage{page, QApplication::focusWidget()});
  page->setGeometry(width(), 0, width(), height());
  page->show();
  page->raise();
  QPropertyAnimation* in = slide(page, QAbstractAnimation::Forward);
  connect(in, &QAbstractAnimation::finished, covered, [this, covered, page = QPointer(page)] {
    if (page && topPage() == page) {
      covered->hide();
    }
  });
}

void PageStack::pop() {
  while (!pages_.isEmpty() && !pages_.last().page) {
    pages_.removeLast();
  }
  if (pages_.isEmpty()) {
    return;
  }
  const OpenPage closing = pages_.takeLast();
  QWidget* page = closing.page;
  // The page beneath shows again under the one that slides out, and gets its focus back (when
  // nothing there had it, as after a click: the control the page names as its first, or the
  // first in the Tab chain).
  QWidget* beneath = topPage();
  beneath->show();
  QWidget* focus = closing.focusBeneath;
  if (focus == nullptr || !beneath->isAncestorOf(focus) || !focus->isVisible()) {
    focus = qobject_cast<QWidget*>(beneath->property(kFirstControl).value<QObject*>());
  }
  if (focus == nullptr || !beneath->isAncestorOf(focus) || !focus->isVisible()) {
    focus = FirstFocusable(beneath);
  }
  if (focus != nullptr) {
    focus->setFocus(Qt::OtherFocusReason);
  }
  // The slide-in run backwards: the same curve from its end to its start.
  QPropertyAnimation* out = slide(page, QAbstractAnimation::Backward);
  connect(out, &QAbstractAnimation::finished, page, &QObject::deleteLater);
}

QWidget* PageStack::topPage() const {
  for (auto it = pages_.crbegin(); it != pages_.crend(); ++it) {
    if (it->page) {
      return it->page;
    }
  }
  return mainPage_;
}

QPropertyAnimation* PageStack::slide(QWidget* page, QAbstractAnimation::Direction direction) {
  slides_.removeIf([](const QPointer<QPropertyAnimation>& done) { return done.isNull(); });
  // A page left while it still slides in turns back from where it is.
  for (const QPointer<QPropertyAnimation>& running : slides_) {
    if (running->targetObject() == page && running->state() == QAbstractAnimation::Running) {
      running->setDirection(direction);
      return running;
    }
  }
  auto* animation = new QPropertyAnimation(page, "pos", page);
  animation->setDuration(kSlideMs);
  animation->setEasingCurve(Ease());
  animation->setStartValue(QPoint(width(), 0));
  animation->setEndValue(QPoint(0, 0));
  animation->setDirection(direction);
  slides_.append(animation);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  return animation;
}

void PageStack::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  mainPage_->setGeometry(rect());
  for (QWidget* page : pages()) {
    page->resize(size());
  }
}

}  // namespace app
