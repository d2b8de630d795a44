/*
 * Turns the main screen's menu labels and icon path into calls on the platform tray, and tray
 * clicks back into window and VPN actions. Each menu or icon request is recorded before the tray
 * is looked at, so menu() and icon() answer the same with or without one. The menu needs only a
 * tray object; the icon also needs its Init to have succeeded. Tray and window are held weakly and
 * checked before use.
 */
#include "app/main/tray_controller.h"

#include <QLoggingCategory>

#include "app/main/screen_log.h"

Q_LOGGING_CATEGORY(lcTray, "tarvoneth.app.tray")

namespace app {

TrayController::TrayController(engine::qt::TrayIcon* tray, AppWindow* window, QString assetsPath,
                               std::function<void()> toggleVPN, QObject* parent)
    : QObject(parent),
      tray_(tray),
      window_(window),
      assetsPath_(std::move(assetsPath)),
      toggleVPN_(std::move(toggleVPN)) {}

void TrayController::initSystemTray() {
  const QString icon = QStringLiteral("assets/try_off.ico");
  // Given to the tray before Init and again after it. This first call also fills recorded_, which
  // the second one reads.
  SetMenu({QStringLiteral("Show"), QStringLiteral("Hide"), QStringLiteral("Exit")});
  available_ =
      tray_ && tray_->Init(QStringLiteral("system tray"), assetsPath_ + QLatin1Char('/') + icon,
                           QStringLiteral("Tarvoneth VPN"));
  if (!available_) {
    qCInfo(lcTray) << "no system tray on this desktop: the window stays the way in";
  }
  // Comes after available_ is set: called earlier, it would record the path but give the tray no
  // image.
  SetIcon(icon);
  SetMenu(recorded_.menu);
  if (tray_) {
    connect(tray_, &engine::qt::TrayIcon::trayEvent, this, &TrayController::HandleEvent);
  }
}

void TrayController::HandleEvent(const QString& name) {
  qCDebug(lcTray).noquote() << QStringLiteral("eventName: ") + name;
  if (name == QLatin1String("click")) {
    if (window_) {
      window_->show();
    }
  } else if (name == QLatin1String("right-click") && tray_) {
    tray_->PopUpContextMenu();
  }
}

void TrayController::SetMenu(const QStringList& labels) {
  recorded_.SetMenu(labels);
  if (!tray_) {
    return;
  }
  // The log shows a separator (an empty label) as "-".
  QStringList shown;
  shown.reserve(labels.size());
  for (const QString& label : labels) {
    shown.append(label.isEmpty() ? QStringLiteral("-") : label);
  }
  LogScreen(QStringLiteral("tray menu: ") + shown.join(QStringLiteral(" | ")));
  QList<engine::qt::TrayIcon::MenuItem> items;
  for (const QString& label : labels) {
    // Stays empty for a separator or a label not matched below; the item is still added in its
    // place.
    std::function<void()> action;
    if (label == QLatin1String("Show")) {
      // Checks window_ when the item is chosen, not when the menu is built, as the window may be
      // gone by then.
      action = [this] {
        if (window_)
          window_->show();
      };
    } else if (label == QLatin1String("Hide")) {
      action = [this] {
        if (window_)
          window_->hide();
      };
    } else if (label == QLatin1String("Exit")) {
      // The window closes; the host takes the tunnel down as it shuts down.
      action = [this] {
        if (window_)
          window_->close();
      };
    } else if (label == QLatin1String("Connect") || label == QLatin1String("Disconnect")) {
      action = toggleVPN_;
    }
    items.append({label, action});
  }
  tray_->SetContextMenu(items);
}

void TrayController::SetIcon(const QString& assetPath) {
  recorded_.SetIcon(assetPath);
  if (tray_ && available_) {
    LogScreen(QStringLiteral("tray icon: ") + assetPath);
    tray_->SetImage(assetsPath_ + QLatin1Char('/') + assetPath);
  }
}

}  // namespace app
