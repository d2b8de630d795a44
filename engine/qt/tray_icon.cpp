#include "engine/qt/tray_icon.h"

#include <QCursor>
#include <QIcon>

#include "engine/qt/uncached_icon.h"

namespace engine::qt {

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), menu_(std::make_unique<QMenu>()) {}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::Init(const QString& title, const QString& iconPath, const QString& toolTip) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    return false;
  }
  icon_ = std::make_unique<QSystemTrayIcon>();
  // The menu belongs to the icon: a StatusNotifierItem tray shows it itself (exported over
  // dbusmenu), and an XEmbed tray opens it on a right-click before "right-click" is reported.
  icon_->setContextMenu(menu_.get());
  connect(icon_.get(), &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            switch (reason) {
              case QSystemTrayIcon::Trigger:
                emit trayEvent(QStringLiteral("click"));
                break;
              case QSystemTrayIcon::Context:
                emit trayEvent(QStringLiteral("right-click"));
                break;
              case QSystemTrayIcon::DoubleClick:
                emit trayEvent(QStringLiteral("double-click"));
                break;
              case QSystemTrayIcon::MiddleClick:
                emit trayEvent(QStringLiteral("middle-click"));
                break;
              case QSystemTrayIcon::Unknown:
                break;
            }
          });
  SetImage(iconPath);
  SetToolTip(toolTip.isEmpty() ? title : toolTip);
  icon_->show();
  return true;
}

void TrayIcon::SetImage(const QString& iconPath) {
  iconPath_ = iconPath;
  if (!icon_) {
    return;
  }
  // Each image is read once, and drawn without Qt's pixmap cache (see UncachedIcon).
  auto loaded = icons_.find(iconPath);
  if (loaded == icons_.end()) {
    loaded = icons_.insert(iconPath, UncachedIcon(iconPath));
  }
  icon_->setIcon(*loaded);
}

void TrayIcon::SetToolTip(const QString& toolTip) {
  if (icon_) {
    icon_->setToolTip(toolTip);
  }
}

bool TrayIcon::ShowMessage(const QString& title, const QString& message) {
  if (!icon_ || !icon_->isVisible()) {
    return false;
  }
  // No standard icon: Windows shows the program's own beside the message, and a standard one
  // is drawn through an icon handle that Wine cannot read back.
  icon_->showMessage(title, message, QSystemTrayIcon::NoIcon);
  return true;
}

void TrayIcon::SetContextMenu(const QList<MenuItem>& items) {
  menu_->clear();
  for (const auto& item : items) {
    if (item.label.isEmpty()) {
      menu_->addSeparator();
    } else {
      menu_->addAction(item.label, menu_.get(), item.action);
    }
  }
}

void TrayIcon::PopUpContextMenu() {
  if (menu_->isVisible()) {
    return;  // the tray opened it already
  }
  const QRect area = icon_ ? icon_->geometry() : QRect();
  menu_->popup(area.isValid() ? area.center() : QCursor::pos());
}

QStringList TrayIcon::menuLabels() const {
  QStringList labels;
  for (const QAction* action : menu_->actions()) {
    labels << (action->isSeparator() ? QString() : action->text());
  }
  return labels;
}

bool TrayIcon::TriggerMenuItem(const QString& label) {
  for (QAction* action : menu_->actions()) {
    if (!action->isSeparator() && action->text() == label) {
      action->trigger();
      return true;
    }
  }
  return false;
}

}  // namespace engine::qt
