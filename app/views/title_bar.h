#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "app/main/app_window.h"

namespace app {

// The window's own title bar: dragging it moves the frameless window; the cross at its right
// end hides the window (the program keeps running in the notification area; where there is
// none, the window stays and says how to quit) and with Shift held ends the program; the gear
// beside it opens the settings.
class TitleBar final : public QWidget {
  Q_OBJECT

 public:
  explicit TitleBar(AppWindow* appWindow, QWidget* parent = nullptr);

  QAbstractButton* closeButton() const { return closeButton_; }
  QAbstractButton* settingsButton() const { return settingsButton_; }
  // What a screen reader calls the gear and the cross.
  void setAccessibleNames(const QString& settings, const QString& close);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointer<AppWindow> appWindow_;
  QAbstractButton* closeButton_;
  QAbstractButton* settingsButton_;
};

}  // namespace app
