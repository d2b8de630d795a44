#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

namespace engine::qt {

// The tray icon facility: a notification-area icon with title, image and tooltip, a context
// menu of label items and separators, and click events reported by name ("click",
// "right-click", "double-click", "middle-click").
class TrayIcon final : public QObject {
  Q_OBJECT

 public:
  struct MenuItem {
    QString label;  // empty: a separator
    std::function<void()> action;
  };

  explicit TrayIcon(QObject* parent = nullptr);
  ~TrayIcon() override;

  // False when the desktop has no system tray to hold the icon.
  bool Init(const QString& title, const QString& iconPath, const QString& toolTip);
  void SetImage(const QString& iconPath);
  void SetToolTip(const QString& toolTip);
  void SetContextMenu(const QList<MenuItem>& items);
  void PopUpContextMenu();
  // A balloon message from the icon (Windows' notification from the notification area); false
  // when there is no icon to show it from.
  bool ShowMessage(const QString& title, const QString& message);

  // The labels of the current menu, separators as empty texts.
  QStringList menuLabels() const;
  bool visible() const { return icon_ && icon_->isVisible(); }
  QString iconPath() const { return iconPath_; }
  // Runs the action of the menu item with that label, as a click on it would.
  bool TriggerMenuItem(const QString& label);

 signals:
  void trayEvent(const QString& name);

 private:
  std::unique_ptr<QSystemTrayIcon> icon_;
  // The images shown so far, by path (a tray shows two or three).
  QHash<QString, QIcon> icons_;
  std::unique_ptr<QMenu> menu_;
  QString iconPath_;
};

}  // namespace engine::qt
