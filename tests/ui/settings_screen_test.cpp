// The settings page in Qt Widgets, offscreen: each switch stores its choice (and the login
// entry is written or removed), a login entry that cannot be written leaves the switch off, and
// a language chosen on the page changes the texts of the page and of the main screen at once.
// The connection's notifications, which the page turns off.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/desktop/login_launch.h"
#include "app/desktop/user_settings.h"
#include "app/main/connection_notices.h"
#include "app/main/navigator.h"
#include "app/main/settings_page.h"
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
    auto* page = new app::SettingsPage(*settings, l10n,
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
