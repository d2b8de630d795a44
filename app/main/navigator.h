#pragma once

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <QVariant>

namespace app {

// The main screen's page stack. A page opened above the main screen closes with an optional
// result, which its opener awaits; the view (a StackView) does the showing.
class Navigator final : public QObject {
  Q_OBJECT
  Q_PROPERTY(int depth READ depth NOTIFY depthChanged)

 public:
  using QObject::QObject;

  // Opens the page and completes when it closes: its result, or an invalid QVariant for none.
  QCoro::Task<QVariant> push(QUrl page, QVariantMap properties = {});
  // Closes the top page with its result (called by the page).
  Q_INVOKABLE void pop(const QVariant& result = QVariant());

  int depth() const { return depth_; }

 signals:
  // For the view: open this page on top.
  void pushRequested(const QUrl& page, const QVariantMap& properties);
  // For the view: close the top page.
  void popRequested();
  void pageClosed(const QVariant& result);
  void depthChanged();

 private:
  int depth_ = 0;
};

}  // namespace app
