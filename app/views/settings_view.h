#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "app/main/localization.h"
#include "app/main/navigator.h"
#include "app/main/settings_state.h"
#include "app/views/page_frame.h"
#include "app/views/toggle_switch.h"

namespace app {

// The settings page: the back arrow and "Settings"; below, one row per choice with its switch,
// then the language as three choices (the system's, English, 한국어). Every change is made at
// once; the texts follow a new language at once. It closes through the navigator on its back
// arrow or Escape and lets its state go when it ends.
class SettingsView final : public PageFrame {
  Q_OBJECT

 public:
  SettingsView(SettingsState* page, Navigator& navigator, const Localization& l10n,
               QWidget* parent = nullptr);
  ~SettingsView() override;

  // Null where the platform does not offer the choice.
  ToggleSwitch* launchAtLoginSwitch() const { return launchAtLogin_; }
  ToggleSwitch* connectOnStartSwitch() const { return connectOnStart_; }
  ToggleSwitch* startHiddenSwitch() const { return startHidden_; }
  ToggleSwitch* blockWhenDroppedSwitch() const { return blockWhenDropped_; }
  // Offered with the block; disabled while the block is off.
  ToggleSwitch* allowLocalNetworkSwitch() const { return allowLocalNetwork_; }
  ToggleSwitch* notificationsSwitch() const { return notifications_; }
  // The language choices: the system's, English, Korean.
  QList<QAbstractButton*> languageButtons() const { return languages_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  ToggleSwitch* addSwitch(const QString& name);
  void showTexts();
  void showChoices();
  void placeChildren();

  QPointer<SettingsState> page_;
  const Localization& l10n_;
  QList<QLabel*> labels_;
  QList<ToggleSwitch*> switches_;
  ToggleSwitch* launchAtLogin_ = nullptr;
  ToggleSwitch* connectOnStart_ = nullptr;
  ToggleSwitch* startHidden_ = nullptr;
  ToggleSwitch* blockWhenDropped_ = nullptr;
  ToggleSwitch* allowLocalNetwork_ = nullptr;
  ToggleSwitch* notifications_ = nullptr;
  QLabel* languageLabel_;
  QList<QAbstractButton*> languages_;
};

}  // namespace app
