#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "app/main/localization.h"
#include "app/main/navigator.h"
#include "app/main/settings_page.h"
#include "app/views/toggle_switch.h"

namespace app {

// The settings page: the back arrow and "Settings"; below, one row per choice with its switch,
// then the language as three choices (the system's, English, 한국어). Every change is made at
// once; the texts follow a new language at once. It closes through the navigator on its back
// arrow and lets its state go when it ends.
class SettingsView final : public QWidget {
  Q_OBJECT

 public:
  SettingsView(SettingsPage* page, Navigator& navigator, const Localization& l10n,
               QWidget* parent = nullptr);
  ~SettingsView() override;

  QAbstractButton* backButton() const { return back_; }
  const QLabel& title() const { return *title_; }
  // Null where the platform does not offer the choice.
  ToggleSwitch* launchAtLoginSwitch() const { return launchAtLogin_; }
  ToggleSwitch* connectOnStartSwitch() const { return connectOnStart_; }
  ToggleSwitch* startHiddenSwitch() const { return startHidden_; }
  ToggleSwitch* notificationsSwitch() const { return notifications_; }
  // The language choices: the system's, English, Korean.
  QList<QAbstractButton*> languageButtons() const { return languages_; }

  static constexpr int kTopBarHeight = 56;

 protected:
  void showEvent(QShowEvent* event) override;
  // Escape leaves the page, as its back arrow does.
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  ToggleSwitch* addSwitch(const QString& name);
  void showTexts();
  void showChoices();
  void placeChildren();

  QPointer<SettingsPage> page_;
  QPointer<Navigator> navigator_;
  const Localization& l10n_;
  QAbstractButton* back_;
  QLabel* title_;
  QList<QLabel*> labels_;
  QList<ToggleSwitch*> switches_;
  ToggleSwitch* launchAtLogin_ = nullptr;
  ToggleSwitch* connectOnStart_ = nullptr;
  ToggleSwitch* startHidden_ = nullptr;
  ToggleSwitch* notifications_ = nullptr;
  QLabel* languageLabel_;
  QList<QAbstractButton*> languages_;
};

}  // namespace app
