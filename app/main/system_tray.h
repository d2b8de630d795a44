#pragma once

#include <QString>
#include <QStringList>

namespace app {

// What the main screen asks of the notification-area icon: its menu (labels top to bottom, a
// separator as an empty text) and its icon (an asset path).
class SystemTray {
 public:
  virtual ~SystemTray() = default;
  virtual void SetMenu(const QStringList& labels) = 0;
  virtual void SetIcon(const QString& assetPath) = 0;
};

// Keeps what it was asked to show, for a desktop without a tray and for tests.
class RecordingSystemTray final : public SystemTray {
 public:
  void SetMenu(const QStringList& labels) override { menu = labels; }
  void SetIcon(const QString& assetPath) override { icon = assetPath; }

  QStringList menu;
  QString icon;
};

}  // namespace app
