#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "app/main/app_window.h"
#include "app/main/system_tray.h"
#include "engine/qt/tray_icon.h"

namespace app {

// The notification-area icon of the main screen through the platform's tray facility: the start
// menu, the icon for the tunnel's state, and the click events. Where the desktop has no tray,
// it says so once in the developer log and keeps what it would show.
class TrayController final : public QObject, public SystemTray {
  Q_OBJECT

 public:
  TrayController(engine::qt::TrayIcon* tray, AppWindow* window, QString assetsPath,
                 std::function<void()> toggleVPN, QObject* parent = nullptr);

  // The start menu "Show", "Hide", "Exit", the icon "assets/try_off.ico" and the events.
  void initSystemTray();

  void SetMenu(const QStringList& labels) override;
  void SetIcon(const QString& assetPath) override;

  // Whether the icon is in a system tray (after initSystemTray).
  bool available() const { return available_; }
  const QStringList& menu() const { return recorded_.menu; }
  const QString& icon() const { return recorded_.icon; }
  // One tray event by its name: "click" shows the window, "right-click" opens the menu.
  void HandleEvent(const QString& name);

 private:
  QPointer<engine::qt::TrayIcon> tray_;
  QPointer<AppWindow> window_;
  QString assetsPath_;
  std::function<void()> toggleVPN_;
  bool available_ = false;
  RecordingSystemTray recorded_;
};

}  // namespace app
