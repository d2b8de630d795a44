/*
 * Keeps the user's choices in fields and mirrors them to an INI file. The constructor loads the
 * file once, and a missing or invalid value leaves its field at the default. Each setter changes
 * its field first and then passes the matching keys to store(), which writes them out and emits
 * changed(). A file that could not be read is left alone until the first setter call, when store()
 * starts it afresh.
 */
#include "app/desktop/user_settings.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcSettings, "tarvoneth.app.settings")

namespace app {
namespace {

// The layout of the file; a file of another version is read for the keys it shares.
constexpr int kFormatVersion = 1;

const QString kVersion = QStringLiteral("version");
const QString kLaunchAtLogin = QStringLiteral("launchAtLogin");
const QString kConnectOnStart = QStringLiteral("connectOnStart");
const QString kStartHidden = QStringLiteral("startHidden");
const QString kBlockWhenDropped = QStringLiteral("blockWhenDropped");
const QString kAllowLocalNetwork = QStringLiteral("allowLocalNetwork");
const QString kNotifications = QStringLiteral("notifications");
const QString kLanguage = QStringLiteral("language");
const QString kNoTrayNoticeShown = QStringLiteral("noTrayNoticeShown");
// The slash puts these three keys into an INI group of their own, [lastServer].
const QString kServerIdx = QStringLiteral("lastServer/idx");
const QString kServerName = QStringLiteral("lastServer/serverName");
const QString kServerIp = QStringLiteral("lastServer/publicIp");

// A switch written as "true" or "false"; anything else is its default, with a log line.
bool ReadSwitch(const QSettings& settings, const QString& key, bool fallback) {
  if (!settings.contains(key)) {
    return fallback;
  }
  const QString text = settings.value(key).toString();
  // The match is exact: "True" or "1" falls through to the log line and the default.
  if (text == QLatin1String("true") || text == QLatin1String("false")) {
    return text == QLatin1String("true");
  }
  // The cut at 40 characters keeps a damaged value from flooding the log.
  qCInfo(lcSettings).noquote() << "settings: ignoring" << key << "=" << text.left(40);
  return fallback;
}

// Searches by way of LanguageName, so reading and writing share one spelling: "ko" gives kKorean,
// "KO" gives none. A new language must join this list too, or its saved name is ignored at the
// next start.
std::optional<UserSettings::Language> LanguageNamed(const QString& name) {
  for (const auto language : {UserSettings::Language::kSystem, UserSettings::Language::kEnglish,
                              UserSettings::Language::kKorean}) {
    if (UserSettings::LanguageName(language) == name) {
      return language;
    }
  }
  return std::nullopt;
}

}  // namespace

UserSettings::UserSettings(const QString& file, QObject* parent)
    : QObject(parent), settings_(std::make_unique<QSettings>(file, QSettings::IniFormat)) {
  load();
}

UserSettings::~UserSettings() = default;

QString UserSettings::DefaultFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/tarvoneth/settings.conf");
}

QString UserSettings::LanguageName(Language language) {
  switch (language) {
    case Language::kEnglish:
      return QStringLiteral("en");
    case Language::kKorean:
      return QStringLiteral("ko");
    // Leaves the switch for the shared return below, which also serves a value outside the
    // enumeration.
    case Language::kSystem:
      break;
  }
  return QStringLiteral("system");
}

void UserSettings::load() {
  const QString file = settings_->fileName();
  // A file that does not exist passes this check and the next one, so a first start simply keeps
  // the defaults and is not marked unreadable.
  if (settings_->status() != QSettings::NoError) {
    unreadable_ = true;
    qCInfo(lcSettings).noquote() << "settings: cannot read" << file << "- using the defaults";
    return;
  }
  if (QFileInfo::exists(file) && !QFileInfo(file).isReadable()) {
    unreadable_ = true;
    qCInfo(lcSettings).noquote() << "settings: cannot read" << file << "- using the defaults";
    return;
  }
  const QSettings& s = *settings_;
  // Each field passes its present value as the fallback, so an absent key changes nothing.
  launchAtLogin_ = ReadSwitch(s, kLaunchAtLogin, launchAtLogin_);
  connectOnStart_ = ReadSwitch(s, kConnectOnStart, connectOnStart_);
  startHidden_ = ReadSwitch(s, kStartHidden, startHidden_);
  blockWhenDropped_ = ReadSwitch(s, kBlockWhenDropped, blockWhenDropped_);
  allowLocalNetwork_ = ReadSwitch(s, kAllowLocalNetwork, allowLocalNetwork_);
  notifications_ = ReadSwitch(s, kNotifications, notifications_);
  noTrayNoticeShown_ = ReadSwitch(s, kNoTrayNoticeShown, noTrayNoticeShown_);
  if (s.contains(kLanguage)) {
    const auto language = LanguageNamed(s.value(kLanguage).toString());
    if (language) {
      language_ = *language;
    } else {
      qCInfo(lcSettings).noquote() << "settings: ignoring an unknown language";
    }
  }
  const QString idx = s.value(kServerIdx).toString();
  // The idx decides whether a server is remembered at all; a name or address without it is
  // ignored, while an idx alone is enough.
  if (!idx.isEmpty()) {
    lastServer_ =
        RememberedServer{idx, s.value(kServerName).toString(), s.value(kServerIp).toString()};
  }
}

// Writes the given pairs and flushes them at once. Callers must have updated their fields already,
// since the branch for an unreadable file writes from the fields and listeners to changed() may
// read them.
void UserSettings::store(std::initializer_list<std::pair<QString, QVariant>> values) {
  if (unreadable_) {
    // The user changed a choice: from now on the file holds what the screen shows.
    settings_->clear();
    // Reset so that the full rewrite happens once; later calls write only their own keys.
    unreadable_ = false;
    settings_->setValue(kLaunchAtLogin, launchAtLogin_);
    settings_->setValue(kConnectOnStart, connectOnStart_);
    settings_->setValue(kStartHidden, startHidden_);
    settings_->setValue(kBlockWhenDropped, blockWhenDropped_);
    settings_->setValue(kAllowLocalNetwork, allowLocalNetwork_);
    settings_->setValue(kNotifications, notifications_);
    settings_->setValue(kLanguage, LanguageName(language_));
  }
  // Written on every store, so a file of another version is marked with this one after the first
  // change.
  settings_->setValue(kVersion, kFormatVersion);
  for (const auto& [key, value] : values) {
    settings_->setValue(key, value);
  }
  // The flush must come before the status check, because a write error shows up only once the file
  // is really written.
  settings_->sync();
  if (settings_->status() != QSettings::NoError) {
    qCInfo(lcSettings).noquote() << "settings: cannot write" << settings_->fileName();
  }
  // Emitted even when the write failed or the value is the same as before: the fields hold the new
  // choice for this run either way.
  emit changed();
}

void UserSettings::setLaunchAtLogin(bool on) {
  launchAtLogin_ = on;
  store({{kLaunchAtLogin, on}});
}

void UserSettings::setConnectOnStart(bool on) {
  connectOnStart_ = on;
  store({{kConnectOnStart, on}});
}

void UserSettings::setStartHidden(bool on) {
  startHidden_ = on;
  store({{kStartHidden, on}});
}

void UserSettings::setBlockWhenDropped(bool on) {
  blockWhenDropped_ = on;
  store({{kBlockWhenDropped, on}});
}

void UserSettings::setAllowLocalNetwork(bool on) {
  allowLocalNetwork_ = on;
  store({{kAllowLocalNetwork, on}});
}

void UserSettings::setNotifications(bool on) {
  notifications_ = on;
  store({{kNotifications, on}});
}

void UserSettings::setLanguage(Language language) {
  language_ = language;
  // Saved by name, not by number, so reordering the enumerators does not change what a saved file
  // means.
  store({{kLanguage, LanguageName(language)}});
}

void UserSettings::setNoTrayNoticeShown() {
  // There is no way back to false here: once shown, the notice counts as shown.
  noTrayNoticeShown_ = true;
  store({{kNoTrayNoticeShown, true}});
}

void UserSettings::rememberServer(const RememberedServer& server) {
  lastServer_ = server;
  // One call for all three keys means one flush and one changed(), so listeners never see a
  // half-updated server.
  store({{kServerIdx, server.idx}, {kServerName, server.serverName}, {kServerIp, server.publicIp}});
}

}  // namespace app
