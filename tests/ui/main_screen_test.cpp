// The main screen in QML, offscreen, over a real state object with a test agent and the demo
// controller on 127.0.0.1: what each state shows, the change action, the page stack and the
// dialogs. Each state's picture is saved for a person to look at.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <memory>

#include "app/main/app_window.h"
#include "app/main/localization.h"
#include "app/main/system_tray.h"
#include "app/main/update_check.h"
#include "app/main/vpn_main_state.h"
#include "app/support/demo_controller_process.h"
#include "app/support/test_agent.h"
#include "app/support/test_clients.h"
#include "app/support/ui_warning_guard.h"
#include "contract/agent_contract.h"
#include "engine/qt/window_frame.h"
#include "support/quick_items.h"

namespace {

namespace method = contract::agent_channel::method;

using app::VPNMainState;
using nlohmann::json;
using test_support::DemoControllerProcess;
using test_support::TestAgent;

constexpr char kClientInfo[] = R"({"device_id":"0b7c3a52-1f6e-4a8e-9d1a-3c5e7f9a1b2c",)"
                               R"("public_key":"YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWE="})";

using test_support::findVisible;

// Counts the close events a window gets.
class CloseCounter final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    count += event->type() == QEvent::Close ? 1 : 0;
    return QObject::eventFilter(watched, event);
  }
  int count = 0;
};

bool waitFor(const std::function<bool()>& condition) {
  return QTest::qWaitFor(condition, 15000);
}

class MainScreen : public ::testing::Test {
 protected:
  void SetUp() override { start(json::object()); }

  void start(const json& faults) {
    controller = std::make_unique<DemoControllerProcess>(
        json{{"servers",
              {{{"idx", "1"},
                {"server_name", "Seoul"},
                {"country_code", "KR"},
                {"public_ip", "203.0.113.10"},
                {"dns", "10.77.0.1"},
                {"port", 51820},
                {"public_key", "dGhpcyBpcyB0aGUgc2VydmVyJ3MgcHVibGljIGtleSE="},
                {"interface", "trvkr1"}}}},
             {"faults", faults}});
    agent.reset();
    agent.on(method::kGetLastServerInfo, {TestAgent::text("")});
    agent.on(method::kGetClientInfo, {TestAgent::text(kClientInfo)});
    agent.on(method::kModifyTunnel, {TestAgent::integer(1)});
    agent.on(method::kToggleTunnel, {TestAgent::integer(1)});

    view = std::make_unique<QQuickView>();
    closings.count = 0;
    view->installEventFilter(&closings);
    frame = std::make_unique<engine::qt::WindowFrame>(view.get());
    appWindow = std::make_unique<app::AppWindow>(frame.get());
    const app::ControllerClient client = test_support::clientOf(*controller, "en_US");
    state = std::make_unique<VPNMainState>(VPNMainState::Collaborators{
        app::AgentClient(agent.messenger()),
        client,
        client,
        [] { return QStringLiteral("1.1.0"); },
        appWindow.get(),
        &tray,
        &l10n,
    });
    state->setServerListPage(QUrl::fromLocalFile(TARVONETH_TEST_QML_DIR "/TestPage.qml"));

    view->setColor(Qt::white);
    view->setInitialProperties({
        {"l10n", QVariant::fromValue<QObject*>(&l10n)},
        {"mainState", QVariant::fromValue<QObject*>(state.get())},
        {"updateCheck", QVariant::fromValue<QObject*>(&updateCheck)},
        {"assets", QUrl::fromLocalFile(TARVONETH_APP_ASSETS_DIR "/")},
    });
    view->setSource(QUrl::fromLocalFile(TARVONETH_APP_QML_DIR "/MyApp.qml"));
    ASSERT_EQ(view->status(), QQuickView::Ready);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }

  void TearDown() override {
    view.reset();  // the views go before the state they show
    state.reset();
  }

  QQuickItem* item(const QString& name) const { return findVisible(view->contentItem(), name); }
  // Shown or not.
  QQuickItem* anywhere(const QString& name) const {
    return view->rootObject()->findChild<QQuickItem*>(name);
  }
  QString textOf(const QString& name) const {
    QQuickItem* found = item(name);
    return found ? found->property("text").toString() : QStringLiteral("<%1 not shown>").arg(name);
  }

  // Presses the middle of the named item as a user would.
  void press(const QString& name) {
    QQuickItem* target = item(name);
    ASSERT_NE(target, nullptr) << name.toStdString();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(target);
    ASSERT_NE(accessible, nullptr) << name.toStdString();
    EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << name.toStdString();
    const QPointF middle = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, middle.toPoint());
  }

  void load() {
    state->initState();
    ASSERT_TRUE(waitFor([&] { return !state->isLoading(); }));
    ASSERT_TRUE(waitFor([&] { return item("connectionView") != nullptr; }));
  }

  // Starts a run and stops it where the agent is asked "toggleTunnel".
  void startRunHeldAtTheTunnel() {
    agent.on(method::kToggleTunnel, {agent.hold()});
    press("powerButton");
    ASSERT_TRUE(waitFor([&] { return agent.holding(); }));
  }

  void finishRun(std::int32_t tunnelUp) {
    agent.answerHeld(tunnelUp);
    ASSERT_TRUE(waitFor([&] { return !state->isConnecting(); }));
  }

  void shoot(const QString& name) {
    QTest::qWait(50);  // let the last frame settle
    const QString folder = QStringLiteral(TARVONETH_SHOTS_DIR);
    QDir().mkpath(folder);
    const QImage image = view->grabWindow();
    EXPECT_EQ(image.size(), QSize(400, 600)) << "the window's pixels";
    EXPECT_TRUE(image.save(folder + "/main-" + name + ".png")) << name.toStdString();
  }

  TestAgent agent;
  app::Localization l10n{QStringLiteral("en")};
  app::RecordingSystemTray tray;
  // Never asked to check here: no dialog of its own covers the screen.
  app::UpdateCheck updateCheck{app::ControllerClient(QStringLiteral("127.0.0.1:1")), {}, {}, &l10n};
  std::unique_ptr<DemoControllerProcess> controller;
  std::unique_ptr<QQuickView> view;
  std::unique_ptr<engine::qt::WindowFrame> frame;
  std::unique_ptr<app::AppWindow> appWindow;
  std::unique_ptr<VPNMainState> state;
  // Closes of the window: the host ends the program on its last one.
  CloseCounter closings;
};

// One row of the state table: what the content area shows.
struct Shown {
  QString status;
  QString powerImage;  // the file name
  bool ring;
  bool pressable;
};

TEST_F(MainScreen, EachStateShowsItsRowOfTheTable) {
  // Loading: the title bar, the loading row and the logo only.
  EXPECT_EQ(textOf("loadingText"), "Fetching the server list");
  EXPECT_EQ(item("connectionView"), nullptr);
  EXPECT_NE(item("titleBar"), nullptr);
  EXPECT_NE(item("logo"), nullptr);
  shoot("loading");

  load();
  const auto check = [&](const Shown& shown) {
    EXPECT_EQ(item("loadingView"), nullptr);
    EXPECT_EQ(textOf("statusText"), shown.status);
    QQuickItem* power = item("powerImage");
    ASSERT_NE(power, nullptr);
    EXPECT_TRUE(power->property("source").toUrl().path().endsWith("/assets/ui/" + shown.powerImage))
        << power->property("source").toUrl().toString().toStdString();
    QQuickItem* ring = anywhere("connectingRing");
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->isVisible(), shown.ring);
    EXPECT_EQ(ring->property("running").toBool(), shown.ring);
    QQuickItem* button = anywhere("powerButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->property("enabled").toBool(), shown.pressable);
    EXPECT_EQ(textOf("serverLabel"), "KR-Seoul");
  };

  check({"VPN Disconnected", "power-off.png", false, true});
  shoot("disconnected");

  startRunHeldAtTheTunnel();
  check({"Connecting", "power-off.png", true, false});
  shoot("connecting");

  finishRun(1);
  check({"VPN Connected", "power-on.png", false, true});
  shoot("connected");

  startRunHeldAtTheTunnel();
  check({"Connecting", "power-on.png", true, false});
  shoot("disconnecting");

  finishRun(0);
  check({"VPN Disconnected", "power-off.png", false, true});
}

TEST_F(MainScreen, TheFixedSizesHoldAndThePanelIsCentredAndClipped) {
  load();
  QQuickItem* root = view->rootObject();
  EXPECT_EQ(QSizeF(root->width(), root->height()), QSizeF(400, 600));
  const auto sceneRect = [](QQuickItem* found) {
    return found ? found->mapRectToScene(QRectF(0, 0, found->width(), found->height())) : QRectF();
  };
  const QRectF power = sceneRect(item("powerImage"));
  const QRectF row = sceneRect(item("serverRow"));
  const QRectF panel = sceneRect(item("roundPattern"));
  EXPECT_EQ(power.size(), QSizeF(200, 200));
  EXPECT_EQ(row.size(), QSizeF(260, 52));
  EXPECT_EQ(panel.size(), QSizeF(440, 440));
  EXPECT_EQ(panel.center().x(), 200) << "centred in the 400-wide window";
  EXPECT_EQ(power.center().x(), 200);
  EXPECT_EQ(row.center().x(), 200);
  EXPECT_EQ(item("logo")->width(), 125);
  EXPECT_EQ(item("logo")->height(), 45);

  // The panel's sides are cut by the window, never drawn over the title bar or the band.
  QQuickItem* title = item("titleBar");
  ASSERT_NE(title, nullptr);
  const QImage image = view->grabWindow();
  const int bandTop = int(sceneRect(item("bottomBand")).top());
  ASSERT_GT(bandTop, 0);
  QQuickItem* cross = item("closeButton");
  ASSERT_NE(cross, nullptr);
  EXPECT_EQ(sceneRect(cross).right(), 400);
  for (int x = 0; x < 400; x += 7) {
    if (x < sceneRect(cross).left()) {
      EXPECT_EQ(image.pixelColor(x, int(title->height()) / 2 + 1).rgb(), QColor(Qt::white).rgb())
          << "title bar at " << x;
    }
    EXPECT_EQ(image.pixelColor(x, bandTop + 2).rgb(), QColor(Qt::white).rgb())
        << "bottom band at " << x;
  }
}

TEST_F(MainScreen, TheChangeActionIsRefusedWithTheAlertWhileConnectedOrConnecting) {
  load();
  startRunHeldAtTheTunnel();
  press("serverRowButton");
  ASSERT_TRUE(waitFor([&] { return item("dialogTitle") != nullptr; }));
  EXPECT_EQ(textOf("dialogTitle"), "Alert");
  EXPECT_EQ(textOf("dialogMessage"), "Unable to change servers while connected.");
  EXPECT_EQ(state->pages().depth(), 0) << "the list is not opened";
  press("dialogButton");
  ASSERT_TRUE(waitFor([&] { return item("dialogTitle") == nullptr; }));
  EXPECT_TRUE(state->dialogs().isEmpty());

  finishRun(1);
  press("serverRowButton");
  ASSERT_TRUE(waitFor([&] { return item("dialogTitle") != nullptr; }));
  EXPECT_EQ(textOf("dialogTitle"), "Alert");
  shoot("alert");
  EXPECT_EQ(state->pages().depth(), 0);
}

TEST_F(MainScreen, APageClosedWithAServerReplacesTheRowAndOneLeftByItsBackArrowKeepsIt) {
  load();
  const app::Server tokyo("2", "Tokyo", "JP", "203.0.113.20", "10.77.0.1", 51820, "k");
  const struct {
    const char* name;
    const char* button;
    QString label;
    QString flag;
  } cases[] = {
      {"back arrow", "backArrow", "KR-Seoul", "kr.png"},
      {"a server picked", "pickButton", "JP-Tokyo", "jp.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    press("serverRowButton");
    ASSERT_TRUE(waitFor([&] { return item("testPage") != nullptr; }));
    EXPECT_EQ(textOf("initialServerLabel"), "Seoul") << "the page starts from the current server";
    item("testPage")->setProperty("pickedServer", QVariant::fromValue(tokyo));
    // Once it has slid in, it covers the main screen, which stayed where it was.
    QQuickItem* stack = anywhere("pageStack");
    ASSERT_TRUE(waitFor([&] { return !stack->property("busy").toBool(); }));
    EXPECT_EQ(item("testPage")->x(), 0);
    EXPECT_EQ(anywhere("mainPage")->x(), 0);

    press(c.button);
    ASSERT_TRUE(waitFor([&] { return item("testPage") == nullptr; }));

    EXPECT_EQ(state->pages().depth(), 0);
    EXPECT_EQ(textOf("serverLabel"), c.label);
    EXPECT_TRUE(item("serverFlag")
                    ->property("source")
                    .toUrl()
                    .path()
                    .endsWith("/icons/flags/png/" + c.flag));
  }
  EXPECT_EQ(state->serverInfo()->idx(), "2");
  shoot("picked");
}

TEST_F(MainScreen, TheTitleBarCrossHidesTheWindowAndEndsNothing) {
  press("closeButton");
  EXPECT_TRUE(waitFor([&] { return !view->isVisible(); }));
  EXPECT_EQ(closings.count, 0) << "hidden, not closed";
  EXPECT_TRUE(agent.methods().isEmpty()) << "the tunnel is not touched";
}

TEST_F(MainScreen, TheLoadFailureDialogEndsTheProgramOnlyThroughItsButton) {
  const struct {
    const char* name;
    bool pressButton;
  } cases[] = {{"a click beside it", false}, {"its button", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    start({{"server/list", {{"status", 500}}}});
    state->initState();
    ASSERT_TRUE(waitFor([&] { return item("dialogTitle") != nullptr; }));
    EXPECT_EQ(textOf("dialogTitle"), "Error");
    EXPECT_EQ(textOf("dialogMessage"), "Can not connect to server.");
    EXPECT_EQ(textOf("dialogButton"), "Close");
    EXPECT_EQ(textOf("loadingText"), "Fetching the server list") << "the loading view stays";
    if (!c.pressButton) {
      shoot("load-failure");
      QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(20, 300));
      ASSERT_TRUE(waitFor([&] { return item("dialogTitle") == nullptr; }));
      EXPECT_TRUE(state->dialogs().isEmpty());
      EXPECT_TRUE(view->isVisible());
      EXPECT_EQ(closings.count, 0);
    } else {
      press("dialogButton");
      ASSERT_TRUE(waitFor([&] { return closings.count == 1; }))
          << "the window closes, which ends the program normally";
      EXPECT_FALSE(view->isVisible());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Offscreen also when the build lists the tests.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QGuiApplication application(argc, argv);
  // The host quits when its last window closes; here the test counts the closes instead.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  test_support::InstallUiWarningGuard();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
