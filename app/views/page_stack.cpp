#include "app/views/page_stack.h"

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

}  // namespace

PageStack::PageStack(Navigator& navigator, QWidget* mainPage, PageView pageView, QWidget* parent)
    : QWidget(parent), navigator_(&navigator), mainPage_(mainPage), pageView_(std::move(pageView)) {
  setObjectName(QStringLiteral("pageStack"));
  mainPage_->setParent(this);
  connect(&navigator, &Navigator::pushRequested, this, &PageStack::push);
  connect(&navigator, &Navigator::popRequested, this, &PageStack::pop);
}

QList<QWidget*> PageStack::pages() const {
  QList<QWidget*> open;
  for (const QPointer<QWidget>& page : pages_) {
    if (page) {
      open.append(page);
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
  pages_.append(page);
  page->setGeometry(width(), 0, width(), height());
  page->show();
  page->raise();
  slide(page, QAbstractAnimation::Forward);
}

void PageStack::pop() {
  while (!pages_.isEmpty() && !pages_.last()) {
    pages_.removeLast();
  }
  if (pages_.isEmpty()) {
    return;
  }
  QWidget* page = pages_.takeLast();
  // The slide-in run backwards: the same curve from its end to its start.
  QPropertyAnimation* out = slide(page, QAbstractAnimation::Backward);
  connect(out, &QAbstractAnimation::finished, page, &QObject::deleteLater);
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
