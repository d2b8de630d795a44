/*
 * Exercises three desktop helpers on Qt: a filter that lets only web addresses be launched, a
 * reader that takes the product version out of an executable, and an icon loader that keeps each
 * image size of a file. The first two are plain tests, while the icon tests share a fixture that
 * sets up an offscreen Qt application once.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "engine/qt/uncached_icon.h"
#include "engine/qt/url_launcher.h"
#include "engine/qt/version_reader.h"

namespace engine::qt {
namespace {

TEST(UrlLauncher, OpensOnlyWebPages) {
  for (const char* url : {"https://tarvoneth.example/download", "http://example.com/a?b=c"}) {
    EXPECT_TRUE(IsLaunchableUrl(url)) << url;
  }
  // Besides other schemes, the list covers a web scheme with no host, a bare path and an empty
  // string. LaunchUrl has to refuse them by itself, without relying on its caller to ask
  // IsLaunchableUrl first.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/x",
                          "https://", "/usr/bin/xterm", "", "data:text/html,hi"}) {
    EXPECT_FALSE(IsLaunchableUrl(url)) << url;
    EXPECT_FALSE(LaunchUrl(url)) << url;
  }
}

TEST(VersionReader, ReadsTheProductVersionBackFromTheExecutable) {
  EXPECT_EQ(ReadProductVersion(TARVONETH_VERSION_FIXTURE), QStringLiteral("1.2.0"))
      << "cut at the '+'";
  EXPECT_EQ(ReadProductVersion(TARVONETH_HOST_EXECUTABLE), QStringLiteral("1.1.0"));
  EXPECT_EQ(ReadProductVersion("/proc/self/exe"), QString()) << "a program without the block";
  EXPECT_EQ(ReadProductVersion("/nonexistent"), QString());
}

// Pixmaps need a QGuiApplication; the offscreen platform needs no display.
class UncachedIconTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt allows one application object per process, so an existing one is reused. The platform
    // variable must be set before the constructor, which reads it to choose the plugin.
    if (QGuiApplication::instance() == nullptr) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
      app_ = new QGuiApplication(argc_, argv_);
    }
  }

  // QGuiApplication keeps references to argc and argv, so they are static and outlive the setup
  // function.
  static inline int argc_ = 1;
  static inline char name_[] = "engine_qt_tests";
  static inline char* argv_[] = {name_, nullptr};
  static inline QGuiApplication* app_ = nullptr;
};

const QString kTrayIcon = QStringLiteral(TARVONETH_APP_ASSETS_DIR "/assets/try_on.ico");

TEST_F(UncachedIconTest, KeepsEverySizeOfTheFileAndHandsOutTheOneThatFits) {
  const QIcon icon = UncachedIcon(kTrayIcon);
  ASSERT_FALSE(icon.isNull());
  const QList<QSize> sizes = icon.availableSizes();
  EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}}));
  for (const QSize size : sizes) {
    EXPECT_EQ(icon.pixmap(size).size(), size);
  }
  EXPECT_EQ(icon.pixmap(QSize(20, 20)).size(), QSize(20, 20)) << "the 24 px image, scaled down";
  EXPECT_EQ(icon.pixmap(QSize(12, 12)).size(), QSize(12, 12));
  EXPECT_EQ(icon.pixmap(QSize(64, 64)).size(), QSize(48, 48)) << "never scaled up";

  QImage drawn(40, 40, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels; without the clear fill the alpha checks below would prove
  // nothing.
  drawn.fill(Qt::transparent);
  QPainter painter(&drawn);
  // The 40 px square is larger than the 32 px image and smaller than the 48 px one. Centring 32 in
  // 40 leaves a 4 px margin, so pixel (0, 0) stays clear.
  icon.paint(&painter, drawn.rect());
  painter.end();
  EXPECT_GT(qAlpha(drawn.pixel(20, 20)), 0) << "drawn in the middle of the rectangle";
  EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0) << "the 32 px image, centred, leaves the corner";
}

TEST_F(UncachedIconTest, AnIcoThatCannotBeReadIsReadFromThePngBesideIt) {
  QTemporaryDir folder;
  const QString ico = folder.filePath(QStringLiteral("tray.ico"));
  QFile unreadable(ico);
  ASSERT_TRUE(unreadable.open(QIODevice::WriteOnly));
  unreadable.write("not an icon");
  // Closing flushes the text to disk before the icon loader opens the same path.
  unreadable.close();
  EXPECT_TRUE(UncachedIcon(ico).isNull()) << "no image and no PNG beside it";

  ASSERT_TRUE(QFile::copy(QStringLiteral(TARVONETH_APP_ASSETS_DIR "/assets/try_on.png"),
                          folder.filePath(QStringLiteral("tray.png"))));
  const QIcon icon = UncachedIcon(ico);
  ASSERT_FALSE(icon.isNull());
  // The single 64 px size can only come from the PNG, as the .ico beside it holds no image.
  EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(64, 64)});
}

}  // namespace
}  // namespace engine::qt
