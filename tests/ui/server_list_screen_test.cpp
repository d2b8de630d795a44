// The server list page and the update dialog in Qt Widgets, offscreen, over real state objects
// and the demo controller on 127.0.0.1: the marked row and the bars by pixels, the tap and the
// back arrow through the navigator, a refresh that reorders, a tap while a refresh runs, and
// the update dialog's texts and "Yes" in both languages. The pictures are saved for a person.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <set>

#include "app/main/list_test_support.h"
#include "app/main/localization.h"
#include "app/main/navigator.h"
#include "app/main/server_list_state.h"
#include "app/main/update_check.h"
#include "app/support/demo_controller_process.h"
#include "app/support/qt_test_application.h"
#include "app/support/test_clients.h"
#include "app/views/flag_cache.h"
#include "app/views/keyboard_focus.h"
#include "app/views/server_list_view.h"
#include "app/views/theme.h"
#include "app/views/update_dialog.h"
#include "support/widget_probe.h"

namespace {

using nlohmann::json;
using test_support::anyPixelNear;
using test_support::click;
using test_support::DemoControllerProcess;
using test_support::DemoServer;
using test_support::waitFor;
using test_support::windowRect;

// A 400 x 600 window for one view, shown offscreen.
std::unique_ptr<QWidget> makeWindow() {
  auto window = std::make_unique<QWidget>();
  window->resize(400, 600);
  // The window has to be shown before the wait on the next line, since a hidden window is never
  // exposed. The check is an EXPECT because gtest's ASSERT macros return void and can't stand in a
  // function that returns a pointer, so a window that isn't exposed in time is reported and still
  // handed back.
  window->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  return window;
}

// Runs one list page over a three-server controller, without the rest of the app. The window owns
// the page as its parent, so the raw pointer in view is valid only until TearDown resets the
// window. The controller, the texts and the navigator are members, so they outlast the page that
// uses them.
class ServerListScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // Held: the second server, matched by idx alone.
    const app::Server held("2", "Held", "jp", "203.0.113.99", "10.77.0.1", 51820, "key");
    // QPointer only watches this object and doesn't own it. The page is what lets it go, and
    // TearDown proves that by finding the pointer null.
    listState = new app::ServerListState(test_support::clientOf(controller), held);
    window = makeWindow();
    view = new app::ServerListView(listState, navigator, l10n,
                                   QStringLiteral(TARVONETH_APP_ASSETS_DIR), window.get());
    view->setGeometry(window->rect());
    view->show();
    // Both conditions are needed: the tests count on three rows and also on no fetch running, for
    // instance when they check that the indicator is hidden. A failed ASSERT here makes gtest skip
    // the test body, while TearDown still runs.
    ASSERT_TRUE(waitFor([&] { return view->rows().size() == 3 && !listState->loading(); }));
  }

  void TearDown() override {
    window.reset();  // the page lets its state go with it
    // Objects passed to deleteLater are freed by a DeferredDelete event, which a test without a
    // running event loop wouldn't get in time. Sending these events now, for all receivers, lets
    // the next check see whether the state is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(listState.isNull());
  }

  // The row is looked up afresh on each call, so a position means the order shown now, also after
  // a refresh. A position past the end gives null.
  app::ServerListRow* row(int position) const { return view->rows().value(position); }

  // The row's look: background, outline and label colour, by pixels.
  void expectMarked(const QImage& image, int position, bool marked) {
    SCOPED_TRACE(position);
    const app::Theme& theme = app::Theme::get();
    const QRect area = windowRect(row(position));
    // labelRect is in the row's own coordinates, while the picture is in the window's, so it is
    // moved by the row's top left corner.
    const QRect label = row(position)->labelRect().translated(area.topLeft());
    // Eight pixels down is below the two-pixel strip checked for the outline, so this point shows
    // plain background.
    const QPoint background(area.center().x(), area.top() + 8);
    // The flat fill is compared exactly. The outline and the label are searched for a near colour
    // instead, as anti-aliasing blends their edges with what lies behind.
    EXPECT_EQ(image.pixelColor(background).rgb(),
              (marked ? theme.background : theme.listRow).rgb());
    const QRect topEdge(area.center().x() - 10, area.top(), 20, 2);
    EXPECT_EQ(anyPixelNear(image, topEdge, theme.selection, 40), marked) << "outline";
    EXPECT_EQ(anyPixelNear(image, label, theme.selection, 40), marked) << "label";
    // The normal text colour must be absent from a marked row and present in an unmarked one, so a
    // label drawn in both colours fails either way.
    EXPECT_EQ(anyPixelNear(image, label, theme.listText, 40), !marked) << "label";
  }

  // The five bars of the row, lit from the left, by pixels.
  void expectBars(const QImage& image, int position, int lit) {
    const app::Theme& theme = app::Theme::get();
    const QRect icon = windowRect(&row(position)->stateIcon());
    for (int bar = 0; bar < 5; ++bar) {
      // The middle of a bar is far from its blended edges, so its colour can be compared exactly.
      // With lit = 3, bars 0, 1 and 2 must have the lit colour and bars 3 and 4 the unlit one.
      const QPoint middle = app::StateIcon::barRect(bar).translated(icon.topLeft()).center();
      EXPECT_EQ(image.pixelColor(middle).rgb(), (bar < lit ? theme.barLit : theme.barUnlit).rgb())
          << "row " << position << " bar " << bar;
    }
  }

  DemoControllerProcess controller{
      json{{"servers",
            {DemoServer("1", "Seoul", "kr", 0), DemoServer("2", "Tokyo", "jp", 3),
             DemoServer("3", "Frankfurt", "de", 5)}}}};
  app::Localization l10n{QStringLiteral("en")};
  app::Navigator navigator;
  // Turns null by itself when the state is destroyed, which TearDown relies on.
  QPointer<app::ServerListState> listState;
  std::unique_ptr<QWidget> window;
  app::ServerListView* view = nullptr;
};

TEST_F(ServerListScreen, MarksTheHeldRowAndLightsTheBarsOfEachState) {
  EXPECT_EQ(view->title().text(), "Select Server");
  EXPECT_EQ(view->title().font().family(), "Poppins");
  EXPECT_FALSE(view->progress().isVisible()) << "no fetch runs";
  // Taken before the pointer moves, since hovering changes a row's background and would upset the
  // exact colour checks below.
  const QImage image = test_support::grab(window.get());
  test_support::saveShot(image, "list");
  const struct {
    QString label;
    bool marked;
    int lit;
  } rows[] = {{"KR-Seoul", false, 0}, {"JP-Tokyo", true, 3}, {"DE-Frankfurt", false, 5}};
  for (int position = 0; position < 3; ++position) {
    // The held server was built with idx 2 and the name Held, yet row 1 must read JP-Tokyo: the
    // mark follows the held idx, while the text comes from the controller's list.
    EXPECT_EQ(row(position)->label(), rows[position].label);
    expectMarked(image, position, rows[position].marked);
    expectBars(image, position, rows[position].lit);
  }
  // Where the scripts that drive the real window press.
  EXPECT_TRUE(windowRect(row(0)).contains(200, 85));
  EXPECT_TRUE(windowRect(row(1)).contains(200, 155));
  EXPECT_TRUE(windowRect(row(2)).contains(200, 225));
  EXPECT_TRUE(windowRect(view->refreshButton()).contains(372, 27));

  // Under the pointer a row is tinted blue.
  QTest::mouseMove(row(0));
  // underMouse changes only once the enter event has been handled, so a picture taken straight
  // after the move could still show the plain row.
  ASSERT_TRUE(waitFor([&] { return row(0)->underMouse(); }));
  const QImage hovered = test_support::grab(window.get());
  const QPoint inside(windowRect(row(0)).center().x(), windowRect(row(0)).top() + 8);
  EXPECT_NE(hovered.pixelColor(inside).rgb(), app::Theme::get().listRow.rgb());
  // Being different isn't enough: more blue than red shows that the tint goes the right way.
  EXPECT_GT(hovered.pixelColor(inside).blue(), hovered.pixelColor(inside).red());
}

TEST_F(ServerListScreen, ClosesThroughTheNavigatorWithTheTappedServerOrNothing) {
  const struct {
    const char* name;
    // A function and not a pointer, so the widget is looked up at the moment of the click.
    std::function<QWidget*()> target;
    QString result;  // the idx closed with; empty for none
  } cases[] = {{"a tap on the third row", [&] { return static_cast<QWidget*>(row(2)); }, "3"},
               {"the back arrow", [&] { return static_cast<QWidget*>(view->backButton()); }, ""}};
  // The page belongs to the window and not to the navigator, so it outlives each closing and
  // serves both cases. Their order matters: the tap comes first, and the checks after the loop
  // expect its mark to have survived the back arrow.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A null page gives the navigator an entry to close without handing it the view. The push has
    // to come before the click, or there would be nothing for the click to close.
    QCoro::Task<QVariant> closing = navigator.push(nullptr);
    EXPECT_EQ(navigator.depth(), 1);
    click(c.target());
    const QVariant result = test_support::await(std::move(closing));
    EXPECT_EQ(navigator.depth(), 0);
    // The back arrow closes with an invalid QVariant, which becomes the empty string that its case
    // expects.
    EXPECT_EQ(result.isValid() ? result.value<app::Server>().idx() : QString(), c.result);
  }
  // The tapped row was marked before the page closed, and the back arrow left it so.
  const QImage image = test_support::grab(window.get());
  expectMarked(image, 1, false);
  expectMarked(image, 2, true);
}

TEST_F(ServerListScreen, ARefreshShowsTheNewOrderAndStates) {
  controller.restart(
      json{{"servers",
            {DemoServer("3", "Frankfurt", "de", 1), DemoServer("1", "Seoul", "kr", 4),
             DemoServer("2", "Tokyo", "jp", 5)}}});
  click(view->refreshButton());
  // Row 0 read KR-Seoul before, so its new label is the sign that the refreshed list has been
  // shown.
  ASSERT_TRUE(waitFor([&] { return row(0)->label() == "DE-Frankfurt"; }));
  const QImage image = test_support::grab(window.get());
  const struct {
    QString label;
    QString flag;
    int lit;
    bool marked;
  } rows[] = {
      {"DE-Frankfurt", "de", 1, false}, {"KR-Seoul", "kr", 4, false}, {"JP-Tokyo", "jp", 5, true}};
  for (int position = 0; position < 3; ++position) {
    const auto& expected = rows[position];
    EXPECT_EQ(row(position)->label(), expected.label);
    EXPECT_EQ(row(position)->flagCode(), expected.flag);
    expectBars(image, position, expected.lit);
    // The mark has to move with idx 2 from position 1 to position 2, and not stay at its old
    // place.
    expectMarked(image, position, expected.marked);
  }
}

TEST_F(ServerListScreen, WhileARefreshRunsTheLastListStaysWithTheIndicatorAndATapWorks) {
  // The two-second delay keeps the fetch running long enough to look at the page and tap a row in
  // the meantime.
  controller.restart(json{{"faults", {{"server/list", {{"delay_ms", 2000}}}}}});
  click(view->refreshButton());
  ASSERT_TRUE(waitFor([&] { return listState->loading(); }));
  EXPECT_TRUE(view->progress().isVisible());
  EXPECT_TRUE(view->progress().isTurning());
  ASSERT_EQ(view->rows().size(), 3) << "the last list stays shown";
  test_support::saveShot(test_support::grab(window.get()), "list-refreshing");

  QCoro::Task<QVariant> closing = navigator.push(nullptr);
  // Row 0 still comes from the list fetched in SetUp, so the tap must give Seoul, idx 1, without
  // waiting for the delayed answer.
  click(row(0));
  const QVariant result = test_support::await(std::move(closing));
  ASSERT_TRUE(result.isValid()) << "the tap closed the page with its server";
  EXPECT_EQ(result.value<app::Server>().idx(), "1");
}

// A provider's long list: 300 servers over the flags' countries from the demo controller.
class LongServerList : public ::testing::Test {
 protected:
  void SetUp() override {
    // Read before the page exists, because showing it already loads flags. The cache is shared by
    // the whole program, so the tests look only at the difference from this count.
    loadsBefore = app::FlagCache::get().loads();
    listState = new app::ServerListState(test_support::clientOf(controller), std::nullopt);
    window = makeWindow();
    // The folder named its own way: the flag cache keys by it, so these counts start at zero
    // whatever the other tests of this program drew.
    view = new app::ServerListView(listState, navigator, l10n,
                                   QStringLiteral(TARVONETH_APP_ASSETS_DIR "/."), window.get());
    view->setGeometry(window->rect());
    view->show();
    // rowCount is the length of the list, 300 here, while rows holds only the rows that have a
    // widget. Waiting for rows to reach 300 would never end.
    ASSERT_TRUE(waitFor([&] { return view->rowCount() == kCount && !listState->loading(); }));
    scroll = view->findChild<QScrollArea*>(QStringLiteral("serverList"));
    ASSERT_NE(scroll, nullptr);
  }

  void TearDown() override {
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The countries of the rows the list's viewport shows now, after a frame.
  std::set<QString> countriesInView() {
    // The picture itself is dropped. Drawing it is what matters, as it brings the layout up to
    // date and has the visible rows paint their flags.
    test_support::grab(window.get());
    const QRect viewport(scroll->viewport()->mapTo(window.get(), QPoint()),
                         scroll->viewport()->size());
    std::set<QString> shown;
    for (app::ServerListRow* row : view->rows()) {
      // A row that is only partly in view counts too, since its flag may be painted.
      if (row->isVisible() && windowRect(row).intersects(viewport)) {
        // A set, so several rows of one country count once, just as the cache should read their
        // flag once.
        shown.insert(row->flagCode());
      }
    }
    return shown;
  }

  app::ServerListRow* focusedRow() const {
    // Null when nothing has the focus or when a widget that isn't a row has it. The Tab test uses
    // this to see that the focus has left the list.
    return qobject_cast<app::ServerListRow*>(QApplication::focusWidget());
  }

  static constexpr int kCount = 300;
  int loadsBefore = 0;
  DemoControllerProcess controller{
      json{{"servers", {DemoServer("1", "Seoul", "kr", 4), DemoServer("2", "Tokyo", "jp", 2)}},
           {"generated_servers", kCount - 2}}};
  app::Localization l10n{QStringLiteral("en")};
  app::Navigator navigator;
  QPointer<app::ServerListState> listState;
  std::unique_ptr<QWidget> window;
  app::ServerListView* view = nullptr;
  QScrollArea* scroll = nullptr;
};

TEST_F(LongServerList, ReadsEachFlagOnceAndOnlyForRowsShown) {
  std::set<QString> shown = countriesInView();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(app::FlagCache::get().loads() - loadsBefore, static_cast<int>(shown.size()))
      << "only the flags of the rows in view";
  EXPECT_LT(view->rows().size(), 20) << "widgets for the rows in view only";

  // Down the whole list a screen at a time, then back up: each country's flag is read once.
  QScrollBar* bar = scroll->verticalScrollBar();
  // Each step is half the viewport's height, so neighbouring stops overlap and no row is passed
  // over unseen.
  for (int value = 0; value <= bar->maximum(); value += scroll->viewport()->height() / 2) {
    bar->setValue(value);
    const std::set<QString> now = countriesInView();
    shown.insert(now.begin(), now.end());
    EXPECT_EQ(app::FlagCache::get().loads() - loadsBefore, static_cast<int>(shown.size()))
        << "at " << value;
  }
  // The loop's steps needn't land on the maximum: with a maximum of 1100 and steps of 200 it would
  // stop at 1000. This makes sure that the end of the list is drawn too.
  bar->setValue(bar->maximum());
  countriesInView();
  const int loadsDown = app::FlagCache::get().loads() - loadsBefore;
  bar->setValue(0);
  countriesInView();
  EXPECT_EQ(app::FlagCache::get().loads() - loadsBefore, loadsDown) << "none read again";
  EXPECT_LT(view->rows().size(), 20);
  EXPECT_EQ(view->rows().first()->label(), "KR-Seoul");
  // The bar is back at 0, yet the last widget is that of the 300th row. A place in rows is
  // therefore not a place in the list here, and the tests below reach rows through showRow.
  EXPECT_EQ(view->rows().last()->label(), "CO-Tokyo 298") << "the 300th row";
}

TEST_F(LongServerList, TabWalksTheRowsIntoViewAndEnterOrAClickPicksTheRightServer) {
  // Opens an entry in the navigator, runs the action that should close it and gives the server it
  // closed with. If it closes with nothing, an empty Server comes back and the caller's idx check
  // fails.
  const auto pick = [&](const std::function<void()>& act) {
    QCoro::Task<QVariant> closing = navigator.push(nullptr);
    act();
    const QVariant result = test_support::await(std::move(closing));
    return result.isValid() ? result.value<app::Server>() : app::Server();
  };
  const QRect viewport(scroll->viewport()->mapTo(window.get(), QPoint()),
                       scroll->viewport()->size());
  new app::KeyboardFocus(window.get());  // Enter presses the focused button, as in the app

  // Tab from the first row, past the rows in view, to the fifteenth; Shift+Tab one back.
  view->showRow(0)->setFocus(Qt::TabFocusReason);
  for (int press = 0; press < 15; ++press) {
    // The focused widget is asked for again before each press, since the press before has moved
    // the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  ASSERT_NE(focusedRow(), nullptr);
  // Rows are numbered from 0 and idx from 1. Fifteen Tabs lead from row 0 to row 15 and Shift+Tab
  // back to row 14, whose server has idx 15.
  EXPECT_EQ(focusedRow()->objectName(), "serverRow14");
  // The whole row must lie inside the viewport, not just a part of it.
  EXPECT_TRUE(viewport.contains(windowRect(focusedRow()))) << "scrolled into view";
  const QString label = focusedRow()->label();
  const app::Server byEnter =
      pick([&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); });
  EXPECT_EQ(byEnter.idx(), "15");
  EXPECT_EQ(app::ServerLabel(byEnter), label);

  // A click on a row far down, once scrolled to.
  app::ServerListRow* far = view->showRow(250);
  ASSERT_NE(far, nullptr);
  EXPECT_TRUE(viewport.contains(windowRect(far)));
  EXPECT_EQ(pick([&] { click(far); }).idx(), "251");
  EXPECT_TRUE(far->server().isSelected()) << "marked before the page closed";

  // Down and Up move between the rows, into view, and stop at the ends of the list.
  view->showRow(0)->setFocus(Qt::TabFocusReason);
  // Twenty presses go beyond the rows that fit at first, so the list must scroll along. They end
  // on row 20, and Up then returns to row 19.
  for (int press = 0; press < 20; ++press) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  ASSERT_NE(focusedRow(), nullptr);
  EXPECT_EQ(focusedRow()->objectName(), "serverRow19");
  EXPECT_TRUE(viewport.contains(windowRect(focusedRow()))) << "scrolled into view";
  view->showRow(0)->setFocus(Qt::TabFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  ASSERT_NE(focusedRow(), nullptr);
  EXPECT_EQ(focusedRow()->objectName(), "serverRow0") << "the first row keeps the focus";
  view->showRow(kCount - 1)->setFocus(Qt::TabFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  ASSERT_NE(focusedRow(), nullptr);
  EXPECT_EQ(focusedRow()->objectName(), QStringLiteral("serverRow%1").arg(kCount - 1));
  // Only the rows take the focus: never the area that scrolls them.
  EXPECT_EQ(scroll->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(scroll->viewport()->focusPolicy(), Qt::NoFocus);

  // Past the last row, Tab leaves the list; Shift+Tab comes back to it.
  view->showRow(kCount - 1)->setFocus(Qt::TabFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  // The focus is now on something that isn't a row. Shift+Tab from there must reach the last row
  // and not the first.
  EXPECT_EQ(focusedRow(), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  ASSERT_NE(focusedRow(), nullptr);
  EXPECT_EQ(focusedRow()->objectName(), QStringLiteral("serverRow%1").arg(kCount - 1));
}

TEST(UpdateDialog, AsksInEachLanguageAndYesLaunchesThePageAndCloses) {
  DemoControllerProcess controller{
      json{{"version", "1.2"}, {"download_url", "https://downloads.example/tarvoneth-1.2.exe"}}};
  const struct {
    const char* language;
    QString title;
    QString question;
  } cases[] = {
      {"en", "Upgrade", "Move to ver.1.2 download page?"},
      {"ko", QString::fromUtf8("업데이트"), QString::fromUtf8("1.2 버전을 다운로드 하시겠습니까?")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    const app::Localization l10n{QString::fromLatin1(c.language)};
    QStringList launched;
    // The installed version is fixed at 1.1.0, so the controller's 1.2 is newer whatever the
    // build. The opener only records the address and reports success, so no browser starts.
    app::UpdateCheck check(
        test_support::clientOf(controller), [] { return QStringLiteral("1.1.0"); },
        [&launched](const QString& url) {
          launched << url;
          return true;
        },
        &l10n);
    // The check must be finished before the dialog is made, as the dialog shows the offer that it
    // leaves behind.
    test_support::await(check.checkWindowsUpdate());
    ASSERT_TRUE(check.offered());

    // Declared after the check, so it is destroyed first, and the dialog goes with it while the
    // check it refers to still exists.
    const auto window = makeWindow();
    auto* dialog = new app::UpdateDialog(check, window.get());
    ASSERT_TRUE(waitFor([&] { return dialog->isOpen(); }));
    EXPECT_EQ(dialog->title(), c.title);
    EXPECT_EQ(dialog->message(), c.question);
    EXPECT_EQ(dialog->yesButton()->text(), "Yes");
    EXPECT_EQ(dialog->noButton()->text(), "No");
    EXPECT_LT(windowRect(dialog->yesButton()).right(), windowRect(dialog->noButton()).left())
        << "\"Yes\" then \"No\"";
    EXPECT_EQ(dialog->cardRect().width(), 300);
    const QImage image = test_support::grab(window.get());
    test_support::saveShot(image, QStringLiteral("update-") + c.language);
    // The surround is dimmed.
    EXPECT_LT(image.pixelColor(10, 10).red(), 200);

    // Where the scripts that drive the real window press "Yes".
    EXPECT_TRUE(windowRect(dialog->yesButton()).contains(198, 333));
    click(dialog->yesButton());
    // Comparing the whole list also shows that the page was opened exactly once.
    EXPECT_EQ(launched, QStringList{"https://downloads.example/tarvoneth-1.2.exe"});
    EXPECT_FALSE(check.offered());
    EXPECT_FALSE(dialog->isOpen()) << "it closes at once";
  }
}

TEST(UpdateDialog, AClickBesideItDeclinesWithoutOpeningThePage) {
  DemoControllerProcess controller{json{{"version", "1.2"}}};
  const app::Localization l10n{QStringLiteral("en")};
  QStringList launched;
  app::UpdateCheck check(
      test_support::clientOf(controller), [] { return QStringLiteral("1.1.0"); },
      [&launched](const QString& url) {
        launched << url;
        return true;
      },
      &l10n);
  test_support::await(check.checkWindowsUpdate());
  const auto window = makeWindow();
  auto* dialog = new app::UpdateDialog(check, window.get());
  ASSERT_TRUE(waitFor([&] { return dialog->isOpen(); }));
  // A point near the bottom left corner of the 400 x 600 window, beside the card but still on the
  // dialog, whose dimmed surround takes the click.
  test_support::clickAt(dialog, QPoint(20, 580));
  EXPECT_FALSE(dialog->isOpen());
  // Declining uses up the offer just as "Yes" does. The difference is that the opener was never
  // called.
  EXPECT_FALSE(check.offered());
  EXPECT_TRUE(launched.isEmpty());
}

}  // namespace
