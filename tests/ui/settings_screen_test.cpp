// The settings page in Qt Widgets, offscreen: each switch stores its choice (and the login
// entry is written or removed), a login entry that cannot be written leaves the switch off, and
// a language chosen on the page changes the texts of the page and of the main screen at once.
// The connection's notifications, which the page turns off.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "app/desktop/login_launch.h"
#include "app/desktop/user_settings.h"
#include "app/main/connection_notices.h"
#include "app/main/navigator.h"
#include "app/main/settings_state.h"
#include "app/views/keyboard_focus.h"
#include "app/views/settings_view.h"
#include "contract/agent_contract.h"
#include "support/app_under_test.h"
#include "support/widget_probe.h"

namespace {

using app::UserSettings;
using test_support::click;

class SettingsScreen : public ::testing::Test {
 protected:
  QString settingsFile() const { return folder.filePath("settings.conf"); }
  QString entryFile() const { return folder.filePath("autostart/tarvoneth.desktop"); }

  // The page over the settings in the temporary folder, with a login entry at `entry`.
  void open(const QString& entry) {
    settings = std::make_unique<UserSettings>(settingsFile());
    auto* page = new app::SettingsState(*settings, l10n,
                                        app::LoginLaunch(entry, QStringLiteral("/opt/ostrevan")),
                                        {true, true}, QStringList{QStringLiteral("en-US")});
    view = std::make_unique<app::SettingsView>(page, navigator, l10n);
    view->resize(400, 568);
    view->show();
  }

  QTemporaryDir folder;
  app::Localization l10n{QStringLiteral("en")};
  app::Navigator navigator;
  std::unique_ptr<UserSettings> settings;
  std::unique_ptr<app::SettingsView> view;
};

TEST_F(SettingsScreen, EachSwitchStoresItsChoiceAndLaunchAtLoginWritesTheEntry) {
  open(entryFile());
  ASSERT_NE(view->launchAtLoginSwitch(), nullptr);
  EXPECT_FALSE(view->launchAtLoginSwitch()->isChecked());
  EXPECT_FALSE(view->connectOnStartSwitch()->isChecked());
  EXPECT_FALSE(view->startHiddenSwitch()->isChecked());

  click(view->launchAtLoginSwitch());
  click(view->connectOnStartSwitch());
  click(view->startHiddenSwitch());
  ASSERT_NE(view->notificationsSwitch(), nullptr);
  EXPECT_TRUE(view->notificationsSwitch()->isChecked()) << "on by default";
  click(view->notificationsSwitch());
  QFile entry(entryFile());
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  EXPECT_TRUE(entry.readAll().contains("Exec=\"/opt/ostrevan\" --hidden"));
  const UserSettings stored(settingsFile());
  EXPECT_TRUE(stored.launchAtLogin());
  EXPECT_TRUE(stored.connectOnStart());
  EXPECT_TRUE(stored.startHidden());
  EXPECT_FALSE(stored.notifications());

  click(view->launchAtLoginSwitch());
  EXPECT_FALSE(QFile::exists(entryFile()));
  EXPECT_FALSE(view->launchAtLoginSwitch()->isChecked());
  EXPECT_FALSE(UserSettings(settingsFile()).launchAtLogin());
}

// The page by keyboard: its back arrow has the focus, ringed, when it opens; Tab walks every
// control in reading order (the switches top to bottom, then the chosen language, from which
// the arrows move to the others) and comes round to the back arrow without leaving the page;
// Space flips the focused switch.
TEST_F(SettingsScreen, TabWalksEveryControlInReadingOrderAndSpaceFlipsASwitch) {
  open(entryFile());
  auto* keyboard = new app::KeyboardFocus(view.get());  // the view owns it
  view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
  view->backButton()->setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(keyboard->ringTarget(), view->backButton());

  // Of the languages, one is a stop of Tab, the chosen one, as in any group of radio buttons;
  // the arrow keys move between them.
  QList<QWidget*> controls;
  for (QWidget* widget : view->findChildren<QWidget*>()) {
    const auto* choice = qobject_cast<QAbstractButton*>(widget);
    const bool otherChoice = view->languageButtons().contains(choice) && !choice->isChecked();
    if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isVisible() && widget->isEnabled() &&
        !otherChoice) {
      controls.append(widget);
    }
  }
  std::sort(controls.begin(), controls.end(), [this](QWidget* a, QWidget* b) {
    const QPoint pa = a->mapTo(view.get(), QPoint()), pb = b->mapTo(view.get(), QPoint());
    return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
  });
  ASSERT_GE(controls.size(), 6) << "the back arrow, the switches and the chosen language";
  ASSERT_EQ(controls.first(), view->backButton());
  for (qsizetype i = 1; i <= controls.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), controls[i % controls.size()])
        << "press " << i << " reached "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : std::string("nothing"))
        << ", not " << controls[i % controls.size()]->objectName().toStdString();
    EXPECT_EQ(keyboard->ringTarget(), QApplication::focusWidget());
  }
  const QList<QAbstractButton*> languages = view->languageButtons();
  languages.first()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(languages.first(), Qt::Key_Right);
  EXPECT_EQ(QApplication::focusWidget(), languages[1]) << "Right moves to the next language";
  view->connectOnStartSwitch()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(view->connectOnStartSwitch(), Qt::Key_Space);
  EXPECT_TRUE(view->connectOnStartSwitch()->isChecked());
  EXPECT_TRUE(UserSettings(settingsFile()).connectOnStart());
}

TEST_F(SettingsScreen, LocalNetworkAccessIsStoredAndOnlyChangedWhileTheBlockIsOn) {
  open(entryFile());
  auto* allow = view->allowLocalNetworkSwitch();
  ASSERT_NE(allow, nullptr);
  EXPECT_FALSE(allow->isChecked()) << "off by default";
  EXPECT_TRUE(allow->isEnabled());
  EXPECT_TRUE(allow->accessibleDescription().contains(QStringLiteral("any name")))
      << "the help says that LAN DNS servers answer any name";
  click(allow);
  EXPECT_TRUE(settings->allowLocalNetwork());

  click(view->blockWhenDroppedSwitch());
  EXPECT_FALSE(settings->blockWhenDropped());
  EXPECT_FALSE(allow->isEnabled()) << "of no use while nothing is blocked";
  click(allow);
  EXPECT_TRUE(settings->allowLocalNetwork()) << "a disabled switch changes nothing";
  click(view->blockWhenDroppedSwitch());
  EXPECT_TRUE(allow->isEnabled());
  EXPECT_TRUE(UserSettings(settingsFile()).allowLocalNetwork()) << "stored";
}

TEST_F(SettingsScreen, ALoginEntryThatCannotBeWrittenLeavesTheSwitchOff) {
  // The entry's folder is a file: nothing can be written under it.
  QFile blocker(folder.filePath("autostart"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  open(entryFile());
  click(view->launchAtLoginSwitch());
  EXPECT_FALSE(view->launchAtLoginSwitch()->isChecked());
  EXPECT_FALSE(UserSettings(settingsFile()).launchAtLogin());
}

TEST_F(SettingsScreen, AChosenLanguageChangesThePageAndIsStored) {
  open(entryFile());
  EXPECT_EQ(view->title().text(), "Settings");
  const QList<QAbstractButton*> languages = view->languageButtons();
  ASSERT_EQ(languages.size(), 3);
  EXPECT_TRUE(languages[0]->isChecked()) << "the system's language by default";
  test_support::saveShot(test_support::grab(view.get()), "settings-en");

  click(languages[2]);
  EXPECT_EQ(l10n.language(), "ko");
  EXPECT_EQ(view->title().text(), "설정");
  EXPECT_EQ(view->connectOnStartSwitch()->accessibleName(), "시작할 때 연결");
  EXPECT_TRUE(languages[2]->isChecked());
  EXPECT_EQ(UserSettings(settingsFile()).language(), UserSettings::Language::kKorean);
  test_support::saveShot(test_support::grab(view.get()), "settings-ko");

  // Back to the system's, which prefers English here.
  click(languages[0]);
  EXPECT_EQ(l10n.language(), "en");
  EXPECT_EQ(view->title().text(), "Settings");
  EXPECT_EQ(UserSettings(settingsFile()).language(), UserSettings::Language::kSystem);
}

TEST(SettingsLanguage, TheMainScreenFollowsALanguageChangeAtOnce) {
  test_support::AppUnderTest app(test_support::AppUnderTest::Options{});
  app.load();
  app::ConnectionView* connection = app.view().mainPage()->connectionView();
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->statusText(), "VPN Disconnected");
  app.l10n().setLanguage(QStringLiteral("ko"));
  EXPECT_EQ(connection->statusText(), "연결이 해제되었습니다.");
  EXPECT_EQ(connection->findChild<QAbstractButton*>(QStringLiteral("serverRow"))->accessibleName(),
            "KR-Seoul 변경하기");
}

// Notifications of the connection, recorded instead of shown.
struct RecordingNotifier final : app::Notifier {
  QStringList bodies;
  void notify(const QString&, const QString& body) override { bodies << body; }
};

TEST(ConnectionNotices, TellTheVpnComingUpAndGoingDownOnlyWhileTheyAreOn) {
  test_support::AppUnderTest app(test_support::AppUnderTest::Options{});
  app.load();
  RecordingNotifier notifier;
  bool on = true;
  app::ConnectionNotices notices(app.state(), notifier, app.l10n(), [&on] { return on; });

  app.startRunHeldAtTheTunnel();
  EXPECT_TRUE(notifier.bodies.isEmpty()) << "nothing while connecting";
  app.finishRun(1);
  app.startRunHeldAtTheTunnel();
  app.finishRun(0);
  EXPECT_EQ(notifier.bodies, (QStringList{"Connected to KR-Seoul", "VPN Disconnected"}));

  on = false;
  app.startRunHeldAtTheTunnel();
  app.finishRun(1);
  EXPECT_EQ(notifier.bodies.size(), 2) << "the user turned them off";

  // The texts follow the window's language.
  on = true;
  app.l10n().setLanguage(QStringLiteral("ko"));
  app.startRunHeldAtTheTunnel();
  app.finishRun(0);
  EXPECT_EQ(notifier.bodies.last(), "연결이 해제되었습니다.");
}

TEST(ConnectionNotices, TellATunnelThatDiedItsRecoveryAndItsReturnOnce) {
  namespace method = contract::agent_channel::method;
  namespace tunnel_state = contract::agent_channel::tunnel_state;
  for (const char* language : {"en", "ko"}) {
    SCOPED_TRACE(language);
    test_support::AppUnderTest::Options options;
    options.language = QString::fromLatin1(language);
    test_support::AppUnderTest app(options);
    app.load();
    RecordingNotifier notifier;
    app::ConnectionNotices notices(app.state(), notifier, app.l10n(), [] { return true; });
    // The tunnel dies once; the recovery's first try brings it back.
    app.agent().on(method::kWatchTunnel,
                   {test_support::TestAgent::integer(tunnel_state::kLost), app.agent().hold()});
    app.agent().on(method::kRemoveTunnel, {test_support::TestAgent::integer(0)});

    app.startRunHeldAtTheTunnel();
    app.agent().on(method::kToggleTunnel, {test_support::TestAgent::integer(1)});
    app.finishRun(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.bodies.size() == 3; }, 15000))
        << notifier.bodies.join(" / ").toStdString();

    const app::AppLocalizations& texts = app.l10n().texts();
    EXPECT_EQ(notifier.bodies,
              (QStringList{texts.connectedTo(QStringLiteral("KR-Seoul")), texts.reconnecting(),
                           texts.reconnectedTo(QStringLiteral("KR-Seoul"))}));
    EXPECT_TRUE(app.state().isConnected());
  }
}

}  // namespace
