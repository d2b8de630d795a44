#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "app/main/navigator.h"

namespace app {

// What every page above the main screen has: the window's background, a top bar with the back
// arrow and the page's title, and its ways out through the navigator (the back arrow and
// Escape). The keys go to the page once it shows: its back arrow holds the focus, without a ring.
class PageFrame : public QWidget {
  Q_OBJECT

 public:
  QAbstractButton* backButton() const { return back_; }
  const QLabel& title() const { return *title_; }

  static constexpr int kTopBarHeight = 56;
  // The top bar's buttons take presses this far around what they draw.
  static constexpr int kReach = 10;

 protected:
  PageFrame(Navigator& navigator, QWidget* parent);

  Navigator* navigator() const { return navigator_; }
  QLabel& titleLabel() { return *title_; }
  // Places the back arrow and the title in the top bar.
  void placeTopBar();

  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPointer<Navigator> navigator_;
  QAbstractButton* back_;
  QLabel* title_;
};

}  // namespace app
