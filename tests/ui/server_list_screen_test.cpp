// The server list page and the update dialog in QML, offscreen, over real state objects and the
// demo controller on 127.0.0.1: the marked row and the bars by pixels, the tap and the back
// arrow through the navigator, a refresh that reorders, and the dialog's texts and "Yes".
// The pictures are saved for a person to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/main/list_test_support.h"
#include "app/main/localization.h"
#include "app/main/navigator.h"
#include "app/main/server_list_state.h"
#include "app/main/update_check.h"
#include "app/support/demo_controller_process.h"
#include "app/support/qt_test_application.h"
#include "app/support/test_clients.h"
#include "app/support/ui_warning_guard.h"
#include "support/quick_items.h"

namespace {

using nlohmann::json;
using test_support::DemoControllerProcess;
using test_support::DemoServer;

const QColor kBlue("#0C73EF");
const QColor kGreen("#08C86C");
const QColor kGrey("#D2D2D2");
const QColor kUnmarked("#EEEEEE");

using test_support::findVisible;

QRect sceneRect(const QQuickItem* item) {
  return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect();
}

bool near(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether any pixel of `area` is within `tolerance` of `colour` (drawn text is smoothed).
bool anyPixelNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (near(image.pixelColor(x, y), colour, tolerance)) {
        return true;
      }
    }
  }
  return false;
}

bool waitFor(const std::function<bool()>& condition) {
  return QTest::qWaitFor(condition, 15000);
}

void save(const QImage& image, const QString& name) {
  const QString folder = QStringLiteral(TARVONETH_SHOTS_DIR);
  QDir().mkpath(folder);
  EXPECT_EQ(image.size(), QSize(400, 600));
  EXPECT_TRUE(image.save(folder + "/" + name + ".png")) << name.toStdString();
}

// A view of 400 x 600 over one QML file.
std::unique_ptr<QQuickView> makeView(const QString& file, const QVariantMap& properties) {
  auto view = std::make_unique<QQuickView>();
  view->setColor(Qt::white);
  view->setResizeMode(QQuickView::SizeRootObjectToView);
  view->resize(400, 600);
  view->setInitialProperties(properties);
  view->setSource(QUrl::fromLocalFile(file));
  EXPECT_EQ(view->status(), QQuickView::Ready) << file.toStdString();
  view->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  return view;
}

class ServerListScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // Held: the second server, matched by idx alone.
    const app::Server held("2", "Held", "jp", "203.0.113.99", "10.77.0.1", 51820, "key");
    listState = new app::ServerListViewState(test_support::clientOf(controller), held);
    view = makeView(TARVONETH_APP_QML_DIR "/ServerListView.qml",
                    {{"initialServer", QVariant::fromValue(held)},
                     {"listState", QVariant::fromValue<QObject*>(listState.data())},
                     {"navigator", QVariant::fromValue<QObject*>(&navigator)},
                     {"l10n", QVariant::fromValue<QObject*>(&l10n)},
                     {"assets", QUrl::fromLocalFile(TARVONETH_APP_ASSETS_DIR "/")}});
    ASSERT_TRUE(waitFor([&] { return row(2) != nullptr; }));
  }

  void TearDown() override {
    view.reset();  // the page lets its state go with it
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete listState.data();
  }

  QQuickItem* item(const QString& name) const { return findVisible(view->contentItem(), name); }
  QQuickItem* row(int position) const { return item("serverRow" + QString::number(position)); }
  QQuickItem* inRow(int position, const QString& name) const {
    return findVisible(row(position), name);
  }

  void click(QQuickItem* target) {
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, sceneRect(target).center());
  }

  QImage grab() {
    QTest::qWait(50);  // let the last frame settle
    return view->grabWindow();
  }

  // The row's look: background, outline and label colour, by pixels.
  void expectMarked(const QImage& image, int position, bool marked) {
    SCOPED_TRACE(position);
    const QRect area = sceneRect(row(position));
    const QRect label = sceneRect(inRow(position, "rowLabel"));
    const QPoint background(area.center().x(), area.top() + 8);
    EXPECT_EQ(image.pixelColor(background).rgb(), (marked ? QColor(Qt::white) : kUnmarked).rgb());
    const QRect topEdge(area.center().x() - 10, area.top(), 20, 2);
    EXPECT_EQ(anyPixelNear(image, topEdge, kBlue, 40), marked) << "outline";
    EXPECT_EQ(anyPixelNear(image, label, kBlue, 40), marked) << "label";
    EXPECT_EQ(anyPixelNear(image, label, QColor("#191919"), 40), !marked) << "label";
  }

  // The five bars of the row, lit from the left by pixels.
  void expectBars(const QImage& image, int position, int lit) {
    for (int bar = 0; bar < 5; ++bar) {
      QQuickItem* drawn = inRow(position, "bar" + QString::number(bar));
      ASSERT_NE(drawn, nullptr);
      EXPECT_EQ(image.pixelColor(sceneRect(drawn).center()).rgb(),
                (bar < lit ? kGreen : kGrey).rgb())
          << "row " << position << " bar " << bar;
    }
  }

  DemoControllerProcess controller{
      json{{"servers",
            {DemoServer("1", "Seoul", "kr", 0), DemoServer("2", "Tokyo", "jp", 3),
             DemoServer("3", "Frankfurt", "de", 5)}}}};
  app::Localization l10n{QStringLiteral("en")};
  app::Navigator navigator;
  QPointer<app::ServerListViewState> listState;
  std::unique_ptr<QQuickView> view;
};

TEST_F(ServerListScreen, MarksTheHeldRowAndLightsTheBarsOfEachState) {
  EXPECT_EQ(item("listTitle")->property("text").toString(), "Select Server");
  const QImage image = grab();
  save(image, "list");
  const struct {
    bool marked;
    int lit;
  } rows[] = {{false, 0}, {true, 3}, {false, 5}};
  for (int position = 0; position < 3; ++position) {
    expectMarked(image, position, rows[position].marked);
    expectBars(image, position, rows[position].lit);
  }
}

TEST_F(ServerListScreen, ClosesThroughTheNavigatorWithTheTappedServerOrNothing) {
  const struct {
    const char* name;
    QString target;
    QString result;  // the idx closed with; empty for none
  } cases[] = {{"a tap on the third row", "serverRow2", "3"}, {"the back arrow", "backButton", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QCoro::Task<QVariant> closing =
        navigator.push(QUrl::fromLocalFile(TARVONETH_APP_QML_DIR "/ServerListView.qml"));
    EXPECT_EQ(navigator.depth(), 1);
    click(item(c.target));
    const QVariant result = test_support::await(std::move(closing));
    EXPECT_EQ(navigator.depth(), 0);
    EXPECT_EQ(result.isValid() ? result.value<app::Server>().idx() : QString(), c.result);
  }
  // The tapped row was marked before the page closed, and the back arrow left it so.
  const QImage image = grab();
  expectMarked(image, 1, false);
  expectMarked(image, 2, true);
}

TEST_F(ServerListScreen, ARefreshShowsTheNewOrderAndStates) {
  controller.restart(
      json{{"servers",
            {DemoServer("3", "Frankfurt", "de", 1), DemoServer("1", "Seoul", "kr", 4),
             DemoServer("2", "Tokyo", "jp", 5)}}});
  click(item("refreshButton"));
  ASSERT_TRUE(waitFor([&] {
    QQuickItem* label = inRow(0, "rowLabel");
    return label != nullptr && label->property("text").toString() == "DE-Frankfurt";
  }));
  const QImage image = grab();
  const struct {
    QString label;
    QString flag;
    int lit;
    bool marked;
  } rows[] = {{"DE-Frankfurt", "de.png", 1, false},
              {"KR-Seoul", "kr.png", 4, false},
              {"JP-Tokyo", "jp.png", 5, true}};
  for (int position = 0; position < 3; ++position) {
    const auto& expected = rows[position];
    EXPECT_EQ(inRow(position, "rowLabel")->property("text").toString(), expected.label);
    EXPECT_TRUE(inRow(position, "rowFlag")
                    ->property("source")
                    .toUrl()
                    .path()
                    .endsWith("/icons/flags/png/" + expected.flag));
    expectBars(image, position, expected.lit);
    expectMarked(image, position, expected.marked);
  }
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
    app::UpdateCheck check(
        test_support::clientOf(controller), [] { return QStringLiteral("1.1.0"); },
        [&launched](const QString& url) {
          launched << url;
          return true;
        },
        &l10n);
    test_support::await(check.checkWindowsUpdate());
    ASSERT_TRUE(check.offered());

    const auto view = makeView(TARVONETH_TEST_QML_DIR "/UpdateDialogHost.qml",
                               {{"updateCheck", QVariant::fromValue<QObject*>(&check)}});
    const auto shown = [&](const char* name) { return findVisible(view->contentItem(), name); };
    ASSERT_TRUE(waitFor([&] { return shown("updateTitle") != nullptr; }));
    QObject* dialog = view->rootObject()->findChild<QObject*>("updateDialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitFor([&] { return dialog->property("opened").toBool(); }));
    EXPECT_EQ(shown("updateTitle")->property("text").toString(), c.title);
    EXPECT_EQ(shown("updateQuestion")->property("text").toString(), c.question);
    EXPECT_EQ(shown("updateYes")->property("text").toString(), "Yes");
    EXPECT_EQ(shown("updateNo")->property("text").toString(), "No");
    QTest::qWait(50);
    save(view->grabWindow(), QStringLiteral("update-") + c.language);

    QQuickItem* yes = shown("updateYes");
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, sceneRect(yes).center());
    EXPECT_EQ(launched, QStringList{"https://downloads.example/tarvoneth-1.2.exe"});
    EXPECT_FALSE(check.offered());
    EXPECT_TRUE(waitFor([&] { return !dialog->property("visible").toBool(); }))
        << "the dialog closed";
    EXPECT_EQ(shown("updateTitle"), nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QGuiApplication application(argc, argv);
  test_support::InstallUiWarningGuard();
  // The application's fonts, as the program loads them, so that the pictures show its text.
  const QDir fonts(QStringLiteral(TARVONETH_APP_ASSETS_DIR "/fonts"));
  for (const QString& file : fonts.entryList({"*.otf", "*.ttf"}, QDir::Files)) {
    QFontDatabase::addApplicationFont(fonts.filePath(file));
  }
  if (QFontDatabase::hasFamily(QStringLiteral("Pretendard"))) {
    QFont font(QStringLiteral("Pretendard"));
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
