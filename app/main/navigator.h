#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>

namespace app {

// The main screen's page stack. A page is opened above the main screen as its state object
// (the view shows the page that belongs to that state) and closes with an optional result,
// which its opener awaits.
class Navigator final : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Opens the page of `page` (its state) and completes when it closes: its result, or an
  // invalid QVariant for none. The page's view owns the state from then on.
  QCoro::Task<QVariant> push(QObject* page);
  // Closes the top page with its result (called by the page).
  void pop(const QVariant& result = QVariant());

  int depth() const { return depth_; }

 signals:
  // For the view: open the page of this state on top.
  void pushRequested(QObject* page);
  // For the view: close the top page.
  void popRequested();
  void pageClosed(const QVariant& result);
  void depthChanged();

 private:
  int depth_ = 0;
};

}  // namespace app
