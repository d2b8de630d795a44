/*
 * Lets the settings page read and change the user's choices directly in UserSettings, with no copy
 * kept here. The settings and the texts are held as QPointers: once the settings are gone, the
 * getters that read them report off or the system language, and nothing more is stored. Setters
 * store a choice before emitting changed(), so a receiver that reads back sees the new value.
 */
#include "app/main/settings_state.h"

#include <utility>

#include "app/l10n/app_localizations.h"

namespace app {

QString ChosenLanguage(UserSettings::Language choice, const QStringList& systemLanguages) {
  switch (choice) {
    case UserSettings::Language::kEnglish:
      return QStringLiteral("en");
    case UserSettings::Language::kKorean:
      return QStringLiteral("ko");
    case UserSettings::Language::kSystem:
      break;
  }
  // Only a choice that names no language itself gets here, so the system's list has no say over an
  // explicit English or Korean.
  return ResolveLanguage(systemLanguages);
}

SettingsState::SettingsState(UserSettings& settings, Localization& l10n,
                             std::optional<LoginLaunch> loginLaunch, Offers offers,
                             QStringList systemLanguages, QObject* parent)
    : QObject(parent),
      settings_(&settings),
      l10n_(&l10n),
      loginLaunch_(std::move(loginLaunch)),
      offers_(offers),
      systemLanguages_(std::move(systemLanguages)) {}

bool SettingsState::launchAtLogin() const {
  return loginLaunch_ && loginLaunch_->enabled();
}

bool SettingsState::connectOnStart() const {
  return settings_ && settings_->connectOnStart();
}

bool SettingsState::startHidden() const {
  return settings_ && settings_->startHidden();
}

bool SettingsState::notifications() const {
  return settings_ && settings_->notifications();
}

bool SettingsState::blockWhenDropped() const {
  return settings_ && settings_->blockWhenDropped();
}

bool SettingsState::allowLocalNetwork() const {
  return settings_ && settings_->allowLocalNetwork();
}

UserSettings::Language SettingsState::language() const {
  return settings_ ? settings_->language() : UserSettings::Language::kSystem;
}

bool SettingsState::setLaunchAtLogin(bool on) {
  // The order of the tests matters: the login entry is touched only when both it and the settings
  // exist, and the choice is stored only after the entry was changed.
  if (!loginLaunch_ || !settings_ || !loginLaunch_->setEnabled(on)) {
    emit changed();  // the page shows the entry as it is
    return false;
  }
  settings_->setLaunchAtLogin(on);
  emit changed();
  return true;
}

void SettingsState::setConnectOnStart(bool on) {
  if (settings_) {
    settings_->setConnectOnStart(on);
    emit changed();
  }
}

void SettingsState::setStartHidden(bool on) {
  if (settings_) {
    settings_->setStartHidden(on);
    emit changed();
  }
}

void SettingsState::setNotifications(bool on) {
  if (settings_) {
    settings_->setNotifications(on);
    emit changed();
  }
}

void SettingsState::setBlockWhenDropped(bool on) {
  if (settings_) {
    settings_->setBlockWhenDropped(on);
    emit changed();
  }
}

void SettingsState::setAllowLocalNetwork(bool on) {
  if (settings_) {
    settings_->setAllowLocalNetwork(on);
    emit changed();
  }
}

void SettingsState::setLanguage(UserSettings::Language language) {
  if (!settings_) {
    return;
  }
  settings_->setLanguage(language);
  if (l10n_) {
    // Localization ignores the language it already has: going from kEnglish to a kSystem that
    // resolves to "en" emits changed() here but no languageChanged(). The system's list is the one
    // given at construction, not read anew.
    l10n_->setLanguage(ChosenLanguage(language, systemLanguages_));
  }
  emit changed();
}

}  // namespace app
