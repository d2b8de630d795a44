// What a screen reader gets from the window, through Qt's accessibility interfaces (which the
// offscreen platform provides as well): every control's name, and its description where it has
// one, in the window's language, following a change of language while the window runs.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QPointer>
#include <QTemporaryDir>
#include <functional>

#include "app/desktop/user_settings.h"
#include "app/l10n/app_localizations.h"
#include "app/main/list_test_support.h"
#include "app/main/navigator.h"
#include "app/main/settings_state.h"
#include "app/views/server_list_view.h"
#include "app/views/settings_view.h"
#include "support/app_under_test.h"
#include "support/widget_probe.h"

namespace {

using test_support::AppUnderTest;
using test_support::waitFor;

// The widget is a function so that it is looked up again on each pass, not held from before a
// language change. Descriptions left empty are compared too: such a control must report none.
struct Named {
  const char* control;
  std::function<QWidget*()> widget;
  QString english;
  QString korean;
  QString englishDescription = {};
  QString koreanDescription = {};
};

TEST(AccessibleNames, EveryControlIsNamedInTheWindowsLanguageAndFollowsAChange) {
  AppUnderTest::Options options;
  options.realListPage = true;
  // The first server is the one the window holds at the start, so Seoul is expected in the server
  // row and as the chosen row of the list. The last arguments, 4 and 2, are the loads read out as
  // "4 of 5" and "2 of 5".
  options.servers = {test_support::DemoServer("1", "Seoul", "kr", 4),
                     test_support::DemoServer("2", "Tokyo", "jp", 2)};
  AppUnderTest app(options);
  app.load();
  app::ConnectionView* connection = app.view().mainPage()->connectionView();
  ASSERT_NE(connection, nullptr);
  app::TitleBar* titleBar = app.view().mainPage()->titleBar();

  // The server list page, opened from "Change".
  test_support::click(connection->serverRow());
  app::PageStack& stack = *app.view().pageStack();
  // The page is in the stack before its slide has ended, so both conditions are needed.
  ASSERT_TRUE(waitFor([&] { return stack.pages().size() == 1 && !stack.busy(); }));
  // A QPointer turns null if the page is deleted, where a plain pointer would dangle.
  QPointer<app::ServerListView> list = qobject_cast<app::ServerListView*>(stack.pages().first());
  ASSERT_NE(list, nullptr);
  // The rows can come later than the page, and the table below indexes rows 0 and 1.
  ASSERT_TRUE(waitFor([&] { return list->rows().size() == 2; }));

  // The settings page over settings of its own, on the window's language.
  QTemporaryDir folder;
  // The file lies in the temporary folder, so the test neither reads nor changes the settings of
  // the person running it. The folder is declared first and so outlives the settings.
  app::UserSettings settings(folder.filePath(QStringLiteral("settings.conf")));
  app::Navigator navigator;
  auto* page =
      new app::SettingsState(settings, app.l10n(),
                             app::LoginLaunch(folder.filePath(QStringLiteral("tarvoneth.desktop")),
                                              QStringLiteral("/opt/ostrevan")),
                             {true, true}, QStringList{QStringLiteral("en-US")});
  // Built on the same app.l10n() as the window, so one setLanguage call reaches this page and the
  // main window alike.
  app::SettingsView settingsView(page, navigator, app.l10n());

  // The two buttons that read "Close" in English differ in Korean, so one cannot stand in for the
  // other. The language button keeps "English" in both languages; only the word before it is
  // translated.
  const std::vector<Named> controls = {
      {"power button", [&] { return connection->powerButton(); }, "Connect", "연결"},
      {"server row", [&] { return connection->serverRow(); }, "KR-Seoul Change",
       "KR-Seoul 변경하기"},
      {"settings gear", [&] { return titleBar->settingsButton(); }, "Settings", "설정"},
      {"window's cross", [&] { return titleBar->closeButton(); }, "Close", "닫기"},
      {"dialog button", [&] { return app.view().messageDialog()->button(); }, "Close", "확인"},
      {"list's back arrow", [&] { return list->backButton(); }, "Back", "뒤로"},
      {"list's refresh", [&] { return list->refreshButton(); }, "Refresh", "새로 고침"},
      {"held server's row", [&] { return list->rows()[0]; }, "KR-Seoul", "KR-Seoul",
       "Chosen server, load 4 of 5", "선택된 서버, 부하 5단계 중 4단계"},
      {"other server's row", [&] { return list->rows()[1]; }, "JP-Tokyo", "JP-Tokyo", "Load 2 of 5",
       "부하 5단계 중 2단계"},
      {"settings' back arrow", [&] { return settingsView.backButton(); }, "Back", "뒤로"},
      {"launch at login", [&] { return settingsView.launchAtLoginSwitch(); }, "Launch at login",
       "로그인할 때 실행"},
      {"connect on start", [&] { return settingsView.connectOnStartSwitch(); }, "Connect on start",
       "시작할 때 연결"},
      {"start hidden", [&] { return settingsView.startHiddenSwitch(); }, "Start hidden in the tray",
       "트레이에 숨긴 채로 시작"},
      {"allow local network access", [&] { return settingsView.allowLocalNetworkSwitch(); },
       "Allow local network access", "로컬 네트워크 접근 허용",
       app::AppLocalizationsEn().allowLocalNetworkHelp(),
       app::AppLocalizationsKo().allowLocalNetworkHelp()},
      {"notifications", [&] { return settingsView.notificationsSwitch(); }, "Notifications",
       "알림"},
      {"English", [&] { return settingsView.languageButtons()[1]; }, "Language English",
       "언어 English"},
  };

  // English first, then Korean chosen while everything is open, then English again.
  for (const std::string language : {"en", "ko", "en"}) {
    // Names are read straight after this call with no wait, so the change has to reach them before
    // setLanguage returns. The third pass, back to English, catches a name that follows only the
    // first change.
    app.l10n().setLanguage(QString::fromStdString(language));
    const bool korean = language == "ko";
    for (const Named& named : controls) {
      SCOPED_TRACE(std::string(named.control) + " in " + language);
      QWidget* widget = named.widget();
      ASSERT_NE(widget, nullptr);
      // Qt owns the interface it returns; the test must not delete it.
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
      ASSERT_NE(accessible, nullptr);
      EXPECT_EQ(accessible->text(QAccessible::Name), korean ? named.korean : named.english);
      EXPECT_EQ(accessible->text(QAccessible::Description),
                korean ? named.koreanDescription : named.englishDescription);
    }
  }

  // The power button names what a press does: connected, it disconnects.
  app.startRunHeldAtTheTunnel();
  app.finishRun(1);
  // Set after the run has ended as connected, so the name must follow the connection and the
  // language together: the same button read "연결" in Korean while disconnected.
  app.l10n().setLanguage(QStringLiteral("ko"));
  EXPECT_EQ(
      QAccessible::queryAccessibleInterface(connection->powerButton())->text(QAccessible::Name),
      "연결 해제");
}

}  // namespace
