// The app in the real engine, offscreen: the window set-up, the texts in the system's language,
// and a grabbed image of the window for a person to look at.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "app/support/ui_warning_guard.h"
#include "engine/qt/qt_engine.h"
#include "host/posix/main_window.h"

namespace {

// Counts the window's show events and remembers where it was when first shown.
class ShowWatcher final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      ++shows;
      const auto* window = static_cast<QWidget*>(watched);
      firstGeometry = shows == 1 ? window->geometry() : firstGeometry;
    }
    return QObject::eventFilter(watched, event);
  }
  int shows = 0;
  QRect firstGeometry;
};

class WindowSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    embedder = std::make_unique<engine::qt::QtEmbedder>(TARVONETH_PROGRAM_DIR);
    controller = embedder->CreateViewController(1280, 720, engine::EngineProject("data"));
    ASSERT_NE(controller->engine(), nullptr);
    view = static_cast<QWidget*>(controller->view());
    view->installEventFilter(&watcher);
    host::RegisterNativePlugins(*controller->engine());
  }

  std::unique_ptr<engine::qt::QtEmbedder> embedder;
  std::unique_ptr<engine::ViewController> controller;
  QWidget* view = nullptr;
  ShowWatcher watcher;
};

TEST_F(WindowSetup, ShowsOnceAtItsFinalPlaceBottomRightAndCannotBeResized) {
  EXPECT_FALSE(view->isVisible()) << "hidden until the app shows it";
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 5000));
  QTest::qWait(50);

  const QRect area = view->screen()->availableGeometry();
  EXPECT_EQ(view->size(), QSize(400, 600));
  EXPECT_EQ(view->minimumSize(), QSize(400, 600));
  EXPECT_EQ(view->maximumSize(), QSize(400, 600));
  EXPECT_EQ(view->geometry().bottomRight(), area.bottomRight());
  EXPECT_EQ(watcher.shows, 1);
  EXPECT_EQ(watcher.firstGeometry, view->geometry()) << "no flash at a provisional place";
  EXPECT_TRUE(view->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(view->windowTitle(), "Tarvoneth VPN");
  // A screen reader takes it for the application's window, named by its title.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Window);
  EXPECT_EQ(accessible->text(QAccessible::Name), "Tarvoneth VPN");
}

TEST_F(WindowSetup, ShowsTheLoadingViewInTheSystemLanguage) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 5000));
  const auto* text = view->findChild<QLabel*>(QStringLiteral("loadingText"));
  ASSERT_NE(text, nullptr);
  const QString expected = QString::fromUtf8(qgetenv("TARVONETH_EXPECT_TEXT"));
  EXPECT_EQ(text->text(), expected);

  // A picture of the window for a person to look at.
  QTest::qWait(200);
  const QString folder = QStringLiteral(TARVONETH_SCREENSHOT_DIR);
  QDir().mkpath(folder);
  const QString file = folder + QStringLiteral("/main-") +
                       QString::fromUtf8(qgetenv("TARVONETH_SHOT_NAME")) + ".png";
  EXPECT_TRUE(view->grab().save(file)) << file.toStdString();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  test_support::InstallUiWarningGuard();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
