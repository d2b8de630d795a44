// The main screen in Qt Widgets, offscreen, over a real state object with a test agent and the
// demo controller on 127.0.0.1: what each state shows, the change action, the page stack, the
// dialogs and the screen log that scripts read. Each state's picture is saved for a person.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include "app/main/list_test_support.h"
#include "app/support/qt_test_application.h"
#include "app/views/server_list_view.h"
#include "app/views/theme.h"
#include "contract/agent_contract.h"
#include "support/app_under_test.h"
#include "support/widget_probe.h"

namespace {

using test_support::AppUnderTest;
using test_support::click;
using test_support::findShown;
using test_support::waitFor;
using test_support::windowRect;

class MainScreen : public ::testing::Test {
 protected:
  void SetUp() override { app = std::make_unique<AppUnderTest>(AppUnderTest::Options{}); }

  app::MainPage& page() { return *app->view().mainPage(); }
  app::ConnectionView* connection() { return page().connectionView(); }
  app::MessageDialog& dialog() { return *app->view().messageDialog(); }
  void shoot(const QString& name) {
    test_support::saveShot(test_support::grab(&app->window()), "main-" + name);
  }

  std::unique_ptr<AppUnderTest> app;
};

// One row of the state table: what the content area shows.
struct Shown {
  QString status;
  bool powerOn;
  bool ring;
};

TEST_F(MainScreen, EachStateShowsItsRowOfTheTable) {
  // Loading: the title bar, the loading row and the logo only.
  ASSERT_NE(page().loadingView(), nullptr);
  EXPECT_EQ(page().loadingView()->label().text(), "Fetching the server list");
  EXPECT_TRUE(page().loadingView()->indicator().isTurning());
  EXPECT_EQ(connection(), nullptr);
  EXPECT_TRUE(page().titleBar()->isVisible());
  shoot("loading");

  app->load();
  EXPECT_EQ(page().loadingView(), nullptr);
  const auto check = [&](const Shown& shown) {
    EXPECT_EQ(connection()->statusText(), shown.status);
    const app::PowerButton* power = connection()->powerButton();
    EXPECT_EQ(power->showsConnected(), shown.powerOn);
    EXPECT_EQ(power->ring().isVisible(), shown.ring);
    EXPECT_EQ(power->ring().isTurning(), shown.ring);
    EXPECT_EQ(power->isEnabled(), !shown.ring) << "pressable only when no run goes on";
    EXPECT_EQ(connection()->serverRow()->label(), "KR-Seoul");
    EXPECT_EQ(connection()->serverRow()->flagCode(), "kr");
  };

  check({"VPN Disconnected", false, false});
  shoot("disconnected");

  app->startRunHeldAtTheTunnel();
  check({"Connecting", false, true});
  shoot("connecting");
  // A press on the area while it runs starts nothing.
  click(connection()->powerButton());
  QTest::qWait(50);
  EXPECT_EQ(app->agent().methods().count("getClientInfo"), 1);

  app->finishRun(1);
  check({"VPN Connected", true, false});
  shoot("connected");

  app->startRunHeldAtTheTunnel();
  check({"Connecting", true, true});
  shoot("disconnecting");

  app->finishRun(0);
  check({"VPN Disconnected", false, false});

  // Nothing turns while the window is hidden.
  app->startRunHeldAtTheTunnel();
  app->window().hide();
  EXPECT_FALSE(connection()->powerButton()->ring().isTurning());
  app->window().show();
  EXPECT_TRUE(connection()->powerButton()->ring().isTurning());
  app->finishRun(1);
}

TEST_F(MainScreen, TheFixedSizesHoldAndThePanelIsCentredAndClipped) {
  app->load();
  EXPECT_EQ(app->window().size(), QSize(400, 600));
  const QRect power = windowRect(connection()->powerButton());
  const QRect row = windowRect(connection()->serverRow());
  const QRect panel = connection()->panelRect().translated(windowRect(connection()).topLeft());
  EXPECT_EQ(power.size(), QSize(200, 200));
  EXPECT_EQ(row.size(), QSize(260, 52));
  EXPECT_EQ(panel.size(), QSize(440, 440));
  EXPECT_EQ(panel.center().x() + 1, 200) << "centred in the 400-wide window";
  EXPECT_EQ(power.center().x() + 1, 200);
  EXPECT_EQ(row.center().x() + 1, 200);
  EXPECT_EQ(page().logoRect().size(), QSize(125, 45));
  // Where the scripts that drive the real window press: the power button and the server row.
  EXPECT_TRUE(power.contains(200, 262));
  EXPECT_TRUE(row.contains(200, 410));

  // The panel's sides are cut by the window, never drawn over the title bar or the band.
  const QImage image = test_support::grab(&app->window());
  const QRect cross = windowRect(page().titleBar()->closeButton());
  const QRect gear = windowRect(page().titleBar()->settingsButton());
  EXPECT_EQ(cross.right(), 399);
  EXPECT_EQ(gear.right() + 1, cross.left()) << "the gear stands just left of the cross";
  EXPECT_EQ(page().titleBar()->height(), 32);
  const int bandTop = page().bottomBandRect().top();
  for (int x = 0; x < 400; x += 7) {
    if (x < gear.left()) {
      EXPECT_EQ(image.pixelColor(x, 17).rgb(), QColor(Qt::white).rgb()) << "title bar at " << x;
    }
    EXPECT_EQ(image.pixelColor(x, bandTop + 2).rgb(), QColor(Qt::white).rgb())
        << "bottom band at " << x;
  }
  // The cross is drawn black in the middle of its square, the gear's ring round the middle of
  // its own.
  EXPECT_TRUE(test_support::anyPixelNear(image, QRect(cross.center() - QPoint(1, 1), QSize(3, 3)),
                                         Qt::black, 60));
  EXPECT_TRUE(test_support::anyPixelNear(image, QRect(gear.center() - QPoint(5, 5), QSize(11, 11)),
                                         Qt::black, 60));
}

// The keyboard path through the main screen and the pages it opens: Tab reaches every control
// (the title bar's cross too) with a ring round it; a page that opens takes the focus, ringed
// while the keyboard is in use, and Tab never leaves it for the covered screen, whose controls a
// screen reader no longer finds showing; a page that closes gives the focus back where it was.
TEST_F(MainScreen, TheKeyboardReachesEveryControlAndPagesTakeAndGiveBackTheFocus) {
  app.reset();
  AppUnderTest::Options options;
  options.realListPage = true;
  app = std::make_unique<AppUnderTest>(options);
  app->load();
  QWidget& window = app->window();
  const auto tab = [] {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_Tab);
  };
  // Tab from the window until the power button has the focus; the ring shows round it.
  QTest::keyClick(&window, Qt::Key_Tab);
  for (int presses = 0; presses < 8 && QApplication::focusWidget() != connection()->powerButton();
       ++presses) {
    tab();
  }
  ASSERT_EQ(QApplication::focusWidget(), connection()->powerButton());
  EXPECT_EQ(app->view().keyboardFocus()->ringTarget(), connection()->powerButton());
  tab();
  EXPECT_EQ(QApplication::focusWidget(), connection()->serverRow());
  tab();
  QAbstractButton* gear = page().titleBar()->settingsButton();
  EXPECT_EQ(QApplication::focusWidget(), gear);
  tab();
  QAbstractButton* cross = page().titleBar()->closeButton();
  EXPECT_EQ(QApplication::focusWidget(), cross)
      << QApplication::focusWidget()->objectName().toStdString();
  EXPECT_EQ(app->view().keyboardFocus()->ringTarget(), cross);

  // Enter on "Change" opens the list, whose back arrow takes the focus, ringed.
  connection()->serverRow()->setFocus(Qt::BacktabFocusReason);
  QTest::keyClick(connection()->serverRow(), Qt::Key_Return);
  ASSERT_TRUE(waitFor(
      [&] { return app->state().pages().depth() == 1 && !app->view().pageStack()->busy(); }));
  auto* list = qobject_cast<app::ServerListView*>(app->view().pageStack()->pages().first());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), list->backButton());
  EXPECT_EQ(app->view().keyboardFocus()->ringTarget(), list->backButton());
  // The covered screen: hidden from Tab and from a screen reader.
  for (QWidget* covered : {static_cast<QWidget*>(connection()->powerButton()),
                           static_cast<QWidget*>(gear), static_cast<QWidget*>(cross)}) {
    EXPECT_FALSE(covered->isVisible()) << covered->objectName().toStdString();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(covered);
    ASSERT_NE(accessible, nullptr);
    EXPECT_TRUE(accessible->state().invisible) << covered->objectName().toStdString();
  }
  for (int press = 0; press < 12; ++press) {
    tab();
    ASSERT_TRUE(list->isAncestorOf(QApplication::focusWidget()))
        << "Tab left the page for " << QApplication::focusWidget()->objectName().toStdString();
  }
  // Escape leaves the page; "Change", which opened it, has the focus again.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return app->state().pages().depth() == 0; }));
  EXPECT_TRUE(connection()->powerButton()->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), connection()->serverRow());
  EXPECT_EQ(app->view().keyboardFocus()->ringTarget(), connection()->serverRow());

  // Opened by a click, where nothing had the focus: picking a server gives the focus to the
  // main screen's first control, unringed while the mouse is in use; a key shows the ring.
  connection()->serverRow()->clearFocus();
  click(connection()->serverRow());
  ASSERT_TRUE(waitFor(
      [&] { return app->state().pages().depth() == 1 && !app->view().pageStack()->busy(); }));
  list = qobject_cast<app::ServerListView*>(app->view().pageStack()->pages().first());
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(waitFor([&] { return !list->rows().isEmpty(); }));
  click(list->rows().first());
  ASSERT_TRUE(waitFor([&] { return app->state().pages().depth() == 0; }));
  EXPECT_EQ(QApplication::focusWidget(), connection()->powerButton());
  EXPECT_EQ(app->view().keyboardFocus()->ringTarget(), nullptr);
  QTest::keyClick(connection()->powerButton(), Qt::Key_Shift);
  EXPECT_EQ(app->view().keyboardFocus()->ringTarget(), connection()->powerButton());

  // Enter presses the focused button: the power button starts a connect.
  connection()->powerButton()->setFocus(Qt::TabFocusReason);
  app->agent().on(contract::agent_channel::method::kToggleTunnel, {app->agent().hold()});
  QTest::keyClick(connection()->powerButton(), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return app->agent().holding(); }));
  app->finishRun(1);
  EXPECT_TRUE(app->state().isConnected());
}

TEST_F(MainScreen, AServerNameIsCutOnlyWhereItWouldRunIntoChange) {
  // The label's room reaches from the flag to "Change", past a fixed 120 px.
  app->load();
  const qreal room = connection()->serverRow()->labelRoom().width();
  EXPECT_GT(room, 120);
  const QFontMetricsF metrics(app::Theme::get().font(16));
  // The longest "DE-Frankfurt 1…" name that fits, and one digit more.
  QString name = QStringLiteral("Frankfurt ");
  while (metrics.horizontalAdvance("DE-" + name + "1") <= room) {
    name += QLatin1Char('1');
  }
  const struct {
    QString name;
    bool cut;
  } cases[] = {{name, false}, {name + "1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    app.reset();
    AppUnderTest::Options options;
    options.servers = {test_support::DemoServer("1", c.name.toUtf8().constData(), "de", 3)};
    app = std::make_unique<AppUnderTest>(options);
    app->load();
    const app::ServerRow* row = connection()->serverRow();
    EXPECT_EQ(row->label(), "DE-" + c.name);
    EXPECT_EQ(row->shownLabel() != row->label(), c.cut) << row->shownLabel().toStdString();
    EXPECT_TRUE(row->shownLabel().startsWith("DE-Frankfurt 1"));
  }
  shoot("long-name");
}

TEST_F(MainScreen, TheChangeActionIsRefusedWithTheAlertWhileConnectedOrConnecting) {
  app->load();
  app->startRunHeldAtTheTunnel();
  click(connection()->serverRow());
  ASSERT_TRUE(waitFor([&] { return dialog().isOpen(); }));
  EXPECT_EQ(dialog().title(), "Alert");
  EXPECT_EQ(dialog().message(), "Unable to change servers while connected.");
  EXPECT_EQ(app->state().pages().depth(), 0) << "the list is not opened";
  click(dialog().button());
  ASSERT_TRUE(waitFor([&] { return !dialog().isOpen(); }));
  EXPECT_TRUE(app->state().dialogs().isEmpty());

  app->finishRun(1);
  click(connection()->serverRow());
  ASSERT_TRUE(waitFor([&] { return dialog().isOpen(); }));
  EXPECT_EQ(dialog().title(), "Alert");
  shoot("alert");
  EXPECT_EQ(app->state().pages().depth(), 0);
}

// A dialog by keyboard: its button takes the focus, ringed; Tab stays on the dialog, whatever
// lies beneath; closing it gives the focus back to what had it.
TEST_F(MainScreen, ADialogTakesTheKeysAndGivesThemBack) {
  app->load();
  app->startRunHeldAtTheTunnel();
  QWidget* change = connection()->serverRow();
  change->setFocus(Qt::TabFocusReason);
  QTest::keyClick(change, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return dialog().isOpen(); }));
  EXPECT_EQ(QApplication::focusWidget(), dialog().button());
  EXPECT_EQ(app->view().keyboardFocus()->ringTarget(), dialog().button());
  for (int press = 0; press < 3; ++press) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog().button()) << "Tab left the dialog";
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return !dialog().isOpen(); }));
  EXPECT_EQ(QApplication::focusWidget(), change);
  app->finishRun(1);
}

TEST_F(MainScreen, APageClosedWithAServerReplacesTheRowAndOneLeftByItsBackArrowKeepsIt) {
  app->load();
  const app::Server tokyo("2", "Tokyo", "JP", "203.0.113.20", "10.77.0.1", 51820, "k");
  const struct {
    const char* name;
    const char* button;
    QString label;
    QString flag;
  } cases[] = {
      {"back arrow", "backArrow", "KR-Seoul", "kr"},
      {"a server picked", "pickButton", "JP-Tokyo", "jp"},
  };
  app::PageStack& stack = *app->view().pageStack();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    click(connection()->serverRow());
    ASSERT_TRUE(waitFor([&] { return stack.pages().size() == 1; }));
    QWidget* page = stack.pages().first();
    auto* state = page->findChild<test_support::TestPageState*>();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->initialServer->serverName(), "Seoul") << "it starts from the current server";
    state->pickedServer = tokyo;
    // It slides in from the right over the main screen, which stays where it is.
    EXPECT_TRUE(stack.busy());
    EXPECT_GT(page->x(), 0);
    ASSERT_TRUE(waitFor([&] { return !stack.busy(); }));
    EXPECT_EQ(page->pos(), QPoint(0, 0));
    EXPECT_EQ(stack.mainPage()->pos(), QPoint(0, 0));

    QPointer<QWidget> leaving = page;
    click(findShown(page, c.button));
    // It slides out to the right, the reverse of its way in, and goes.
    ASSERT_TRUE(waitFor([&] { return leaving && leaving->x() > 0; }));
    ASSERT_TRUE(waitFor([&] { return leaving.isNull(); }));
    EXPECT_EQ(stack.mainPage()->pos(), QPoint(0, 0));

    EXPECT_EQ(app->state().pages().depth(), 0);
    EXPECT_EQ(connection()->serverRow()->label(), c.label);
    EXPECT_EQ(connection()->serverRow()->flagCode(), c.flag);
  }
  EXPECT_EQ(app->state().serverInfo()->idx(), "2");
  shoot("picked");
}

TEST_F(MainScreen, APageLeftWhileItSlidesInTurnsBackFromWhereItIs) {
  app->load();
  app::PageStack& stack = *app->view().pageStack();
  click(connection()->serverRow());
  ASSERT_TRUE(waitFor([&] { return stack.pages().size() == 1; }));
  QPointer<QWidget> page = stack.pages().first();
  ASSERT_TRUE(waitFor([&] { return page->x() < 300; }));
  const int turnedAt = page->x();
  ASSERT_GT(turnedAt, 0) << "still sliding in";
  click(findShown(page.data(), "backArrow"));
  // From where it was, back out to the right, never further in.
  int leftmost = turnedAt;
  ASSERT_TRUE(waitFor([&] {
    if (page) {
      leftmost = std::min(leftmost, page->x());
    }
    return page.isNull();
  }));
  EXPECT_GE(leftmost, turnedAt - 40) << "it turned back at once";
  EXPECT_EQ(app->state().pages().depth(), 0);
  EXPECT_EQ(connection()->serverRow()->label(), "KR-Seoul");
}

TEST_F(MainScreen, TheTitleBarCrossHidesTheWindowAndEndsNothing) {
  click(page().titleBar()->closeButton());
  EXPECT_TRUE(waitFor([&] { return !app->window().isVisible(); }));
  EXPECT_EQ(app->closings(), 0) << "hidden, not closed";
  EXPECT_TRUE(app->agent().methods().isEmpty()) << "the tunnel is not touched";
}

TEST_F(MainScreen, TheLoadFailureDialogEndsTheProgramOnlyThroughItsButton) {
  const struct {
    const char* name;
    bool pressButton;
  } cases[] = {{"a click beside it", false}, {"its button", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.reset();
    AppUnderTest::Options options;
    options.faults = {{"server/list", {{"status", 500}}}};
    app = std::make_unique<AppUnderTest>(options);
    app->state().initState();
    ASSERT_TRUE(waitFor([&] { return dialog().isOpen(); }));
    EXPECT_EQ(dialog().title(), "Error");
    EXPECT_EQ(dialog().message(), "Can not connect to server.");
    EXPECT_EQ(dialog().button()->text(), "Close");
    ASSERT_NE(page().loadingView(), nullptr) << "the loading view stays";
    EXPECT_FALSE(page().loadingView()->indicator().isTurning()) << "nothing is under way";
    if (!c.pressButton) {
      shoot("load-failure");
      QTest::mouseClick(&dialog(), Qt::LeftButton, {}, QPoint(20, 300));
      ASSERT_TRUE(waitFor([&] { return !dialog().isOpen(); }));
      EXPECT_TRUE(app->state().dialogs().isEmpty());
      EXPECT_TRUE(app->window().isVisible());
      EXPECT_EQ(app->closings(), 0);
    } else {
      click(dialog().button());
      ASSERT_TRUE(waitFor([&] { return app->closings() == 1; }))
          << "the window closes, which ends the program normally";
      EXPECT_FALSE(app->window().isVisible());
    }
  }
}

TEST_F(MainScreen, TheScreenLogTellsWhatTheScreenShowsAsItShowsIt) {
  app.reset();
  test_support::LogCapture screen("tarvoneth.screen");
  AppUnderTest::Options options;
  options.realListPage = true;
  app = std::make_unique<AppUnderTest>(options);
  app->load();
  ASSERT_TRUE(waitFor([&] { return screen.lines().contains("status: VPN Disconnected"); }));
  app->startRunHeldAtTheTunnel();
  app->finishRun(1);
  click(connection()->serverRow());
  ASSERT_TRUE(waitFor([&] { return dialog().isOpen(); }));
  click(dialog().button());
  ASSERT_TRUE(waitFor([&] { return !dialog().isOpen(); }));
  app->startRunHeldAtTheTunnel();
  app->finishRun(0);
  click(connection()->serverRow());
  app::PageStack& stack = *app->view().pageStack();
  ASSERT_TRUE(waitFor([&] { return stack.pages().size() == 1; }));
  auto* list = qobject_cast<app::ServerListView*>(stack.pages().first());
  ASSERT_NE(list, nullptr);
  click(list->backButton());
  ASSERT_TRUE(waitFor([&] { return screen.lines().contains("page: server list closed"); }));
  EXPECT_EQ(screen.lines(),
            (QStringList{"loading", "status: VPN Disconnected", "status: Connecting",
                         "status: VPN Connected",
                         "dialog: Alert | Unable to change servers while connected.",
                         "dialog closed", "status: Connecting", "status: VPN Disconnected",
                         "page: server list", "page: server list closed"}));
}

}  // namespace
