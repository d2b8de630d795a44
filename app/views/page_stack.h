#pragma once

#include <QList>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>
#include <functional>

#include "app/main/navigator.h"

namespace app {

// The main screen with the pages the navigator opens above it. A page slides in from the right
// over 300 ms on the standard ease curve and slides out the same way backwards; only the page
// moves, the main screen stays where it is with its state. A covered page is hidden once the
// page above has slid in, and shown with its focus given back when that page closes.
class PageStack final : public QWidget {
  Q_OBJECT

 public:
  // The view of a page, made from the page's state (it may take the state's ownership); null
  // for a state it does not know.
  using PageView = std::function<QWidget*(QObject* pageState, QWidget* parent)>;

  PageStack(Navigator& navigator, QWidget* mainPage, PageView pageView, QWidget* parent = nullptr);

  // Names the control of `page` that gets the focus when a page above it closes and nothing on
  // it had the focus (the page was opened by a click); the first in the Tab chain otherwise.
  static void SetFirstControl(QWidget& page, QWidget* control);

  QWidget* mainPage() const { return mainPage_; }
  // The open pages, the top last (a page that slides out is no longer listed).
  QList<QWidget*> pages() const;
  // Whether a page is sliding in or out.
  bool busy() const;

  static constexpr int kSlideMs = 300;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void push(QObject* pageState);
  void pop();
  // The open page on top, or the main screen.
  QWidget* topPage() const;
  // Slides the page in from the right (forward) or out to the right (backward).
  QPropertyAnimation* slide(QWidget* page, QAbstractAnimation::Direction direction);

  QPointer<Navigator> navigator_;
  QWidget* mainPage_;
  PageView pageView_;
  struct OpenPage {
    QPointer<QWidget> page;
    QPointer<QWidget> focusBeneath;  // what had the focus beneath it when it opened
  };
  QList<OpenPage> pages_;
  QList<QPointer<QPropertyAnimation>> slides_;
};

}  // namespace app
