#include "app/views/page_stack.h"

#include <QEasingCurve>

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
    // No view for it: the page closes at once, as if left by its back arrow.
    delete pageState;
    if (navigator_) {
      navigator_->pop();
    }
    return;
  }
  pages_.append(page);
  page->setGeometry(width(), 0, width(), height());
  page->show();
  page->raise();
  auto* slide = new QPropertyAnimation(page, "pos", page);
  slide->setDuration(kSlideMs);
  slide->setEasingCurve(Ease());
  slide->setStartValue(QPoint(width(), 0));
  slide->setEndValue(QPoint(0, 0));
  slides_.append(slide);
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void PageStack::pop() {
  while (!pages_.isEmpty() && !pages_.last()) {
    pages_.removeLast();
  }
  if (pages_.isEmpty()) {
    return;
  }
  QWidget* page = pages_.takeLast();
  // The slide-in backwards: the same curve, run from its end to its start.
  auto* slide = new QPropertyAnimation(page, "pos", page);
  slide->setDuration(kSlideMs);
  slide->setEasingCurve(Ease());
  slide->setStartValue(QPoint(width(), 0));
  slide->setEndValue(QPoint(0, 0));
  slide->setDirection(QAbstractAnimation::Backward);
  slides_.append(slide);
  connect(slide, &QAbstractAnimation::finished, page, &QObject::deleteLater);
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void PageStack::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  mainPage_->setGeometry(rect());
  for (QWidget* page : pages()) {
    page->resize(size());
  }
}

}  // namespace app
