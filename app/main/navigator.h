#pragma once

#include <QCoroTask>
#include <QObject>
#include <QVariant>
#include <coroutine>
#include <memory>
#include <vector>

namespace app {

// The main screen's page stack. A page is opened above the main screen as its state object
// (the view shows the page that belongs to that state) and closes with an optional result,
// which its opener awaits.
class Navigator final : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Opens the page of `page` (its state) and completes when that page closes: its result, or an
  // invalid QVariant for none. The page's view owns the state from then on.
  QCoro::Task<QVariant> push(QObject* page);
  // Closes the top page with its result (called by the page).
  void pop(const QVariant& result = QVariant());

  int depth() const { return static_cast<int>(open_.size()); }

 signals:
  // For the view: open the page of this state on top.
  void pushRequested(QObject* page);
  // For the view: close the top page.
  void popRequested();
  void depthChanged();

 private:
  // One open page: its opener, suspended in push() until this page (and no other) closes.
  struct Opening {
    std::coroutine_handle<> opener;
    QVariant result;
    bool closed = false;
  };
  // Holds the opening by a plain pointer (push() keeps it): a temporary awaiter that owns
  // something is destroyed twice by GCC 12's coroutines.
  struct Closed {
    Opening* opening;
    bool await_ready() const noexcept { return opening->closed; }
    void await_suspend(std::coroutine_handle<> opener) noexcept { opening->opener = opener; }
    QVariant await_resume() const { return opening->result; }
  };

  std::vector<std::shared_ptr<Opening>> open_;
};

}  // namespace app
