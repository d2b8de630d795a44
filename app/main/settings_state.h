#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/desktop/login_launch.h"
#include "app/desktop/user_settings.h"
#include "app/main/localization.h"

namespace app {

// The language the texts use for a choice: the user's, or for "System" the supported one the
// system prefers (English unless Korean is preferred).
QString ChosenLanguage(UserSettings::Language choice, const QStringList& systemLanguages);

// The settings page's state: the user's choices as the page shows and changes them. A choice is
// stored at once; the language applies at once to every text on screen; "Launch at login"
// writes or removes the login entry, and stays as it was when that failed.
class SettingsState final : public QObject {
  Q_OBJECT

 public:
  // The choices that depend on the platform: whether it has the desktop's notifications, and
  // whether its VPN service can block traffic while the tunnel is down.
  struct Offers {
    bool notifications = false;
    bool trafficBlock = false;
  };

  // `loginLaunch`: none where the platform has no login entry (the choice is not offered).
  SettingsState(UserSettings& settings, Localization& l10n, std::optional<LoginLaunch> loginLaunch,
                Offers offers, QStringList systemLanguages, QObject* parent = nullptr);

  bool offersLaunchAtLogin() const { return loginLaunch_.has_value(); }
  bool offersNotifications() const { return offers_.notifications; }
  bool offersTrafficBlock() const { return offers_.trafficBlock; }
  // Whether the login entry is there now (the entry, not the stored choice, is what counts).
  bool launchAtLogin() const;
  bool connectOnStart() const;
  bool startHidden() const;
  bool notifications() const;
  bool blockWhenDropped() const;
  // Offered with the block, and only of use while the block is on.
  bool allowLocalNetwork() const;
  UserSettings::Language language() const;

  // False, and nothing changed, when the login entry could not be written or removed.
  bool setLaunchAtLogin(bool on);
  void setConnectOnStart(bool on);
  void setStartHidden(bool on);
  void setNotifications(bool on);
  void setBlockWhenDropped(bool on);
  void setAllowLocalNetwork(bool on);
  void setLanguage(UserSettings::Language language);

 signals:
  void changed();

 private:
  QPointer<UserSettings> settings_;
  QPointer<Localization> l10n_;
  std::optional<LoginLaunch> loginLaunch_;
  Offers offers_;
  QStringList systemLanguages_;
};

}  // namespace app
