#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

namespace app {

// The user's own choices and the window's memory, kept per user in an INI file (by default
// ~/.config/tarvoneth/settings.conf). A missing file gives the defaults; an unreadable or
// corrupt one gives the defaults and a log line, and is not written over until a choice
// changes. A value of the wrong kind is read as its default.
class UserSettings final : public QObject {
  Q_OBJECT

 public:
  enum class Language { kSystem, kEnglish, kKorean };

  // The server the user chose last, as the list identifies it.
  struct RememberedServer {
    QString idx;
    QString serverName;
    QString publicIp;
  };

  explicit UserSettings(const QString& file, QObject* parent = nullptr);
  ~UserSettings() override;

  // The file the product uses for the user running it.
  static QString DefaultFile();

  bool launchAtLogin() const { return launchAtLogin_; }
  bool connectOnStart() const { return connectOnStart_; }
  bool startHidden() const { return startHidden_; }
  bool blockWhenDropped() const { return blockWhenDropped_; }
  bool allowLocalNetwork() const { return allowLocalNetwork_; }
  bool notifications() const { return notifications_; }
  Language language() const { return language_; }
  const std::optional<RememberedServer>& lastServer() const { return lastServer_; }
  // The one-time note that no system tray was found has been shown.
  bool noTrayNoticeShown() const { return noTrayNoticeShown_; }

  void setLaunchAtLogin(bool on);
  void setConnectOnStart(bool on);
  void setStartHidden(bool on);
  void setBlockWhenDropped(bool on);
  void setAllowLocalNetwork(bool on);
  void setNotifications(bool on);
  void setLanguage(Language language);
  void rememberServer(const RememberedServer& server);
  void setNoTrayNoticeShown();

  // "system", "en" or "ko".
  static QString LanguageName(Language language);

 signals:
  void changed();

 private:
  void load();
  // Writes the values, and the file's format version with them.
  void store(std::initializer_list<std::pair<QString, QVariant>> values);

  std::unique_ptr<QSettings> settings_;
  bool launchAtLogin_ = false;
  bool connectOnStart_ = false;
  bool startHidden_ = false;
  bool blockWhenDropped_ = true;
  bool allowLocalNetwork_ = false;
  bool notifications_ = true;
  Language language_ = Language::kSystem;
  std::optional<RememberedServer> lastServer_;
  bool noTrayNoticeShown_ = false;
  // The file could not be read as settings: it stays as it is until the user changes a choice.
  bool unreadable_ = false;
};

}  // namespace app
