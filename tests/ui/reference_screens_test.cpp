// The window against the README's screenshots (docs/screenshots, taken from the real program on
// Xvfb): the disconnected, connected, server list and dialog screens in both languages, drawn
// offscreen from the same states, must match within a tolerance per channel, with a small share
// of differing pixels allowed for font rasterisation. Each picture and a difference image are
// saved for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/main/list_test_support.h"
#include "app/views/server_list_view.h"
#include "support/app_under_test.h"
#include "support/widget_probe.h"

namespace {

using test_support::AppUnderTest;
using test_support::click;
using test_support::DemoServer;
using test_support::waitFor;

// A channel may differ this much (anti-aliased edges, smoothing of scaled images) ...
constexpr int kChannelTolerance = 40;
// ... and this share of the pixels may differ more (glyphs rasterised a little differently).
constexpr double kDifferingShare = 0.02;

// Marks the differing pixels red over a faded copy of the reference.
QImage Difference(const QImage& drawn, const QImage& reference) {
  QImage out = reference.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < out.height() && y < drawn.height(); ++y) {
    for (int x = 0; x < out.width() && x < drawn.width(); ++x) {
      const QColor a = drawn.pixelColor(x, y);
      const QColor b = out.pixelColor(x, y);
      out.setPixelColor(x, y,
                        test_support::near(a, b, kChannelTolerance)
                            ? QColor(b.red() / 3 + 170, b.green() / 3 + 170, b.blue() / 3 + 170)
                            : QColor(Qt::red));
    }
  }
  return out;
}

class ReferenceScreens : public ::testing::TestWithParam<const char*> {
 protected:
  void expectLike(const QString& screen) {
    SCOPED_TRACE(screen.toStdString());
    const QString language = QString::fromLatin1(GetParam());
    const QString name = language + QLatin1Char('-') + screen;
    const QImage drawn = test_support::grab(&app->window());
    const QImage reference(QStringLiteral(TARVONETH_REFERENCE_SCREENS "/") + name + ".png");
    ASSERT_FALSE(reference.isNull()) << "no reference " << name.toStdString();
    test_support::saveShot(drawn, "reference-" + name);
    test_support::saveShot(Difference(drawn, reference), "reference-" + name + "-difference");
    const double share = test_support::differingShare(drawn, reference, kChannelTolerance);
    RecordProperty(name.toStdString(), std::to_string(share));
    EXPECT_LE(share, kDifferingShare)
        << name.toStdString() << ": " << share * 100 << " % of the pixels differ";
  }

  std::unique_ptr<AppUnderTest> app;
};

// The demo's session: connected to Seoul, the list opened, Tokyo picked, connected again and the
// server row pressed.
TEST_P(ReferenceScreens, TheWindowLooksLikeTheScreenshots) {
  AppUnderTest::Options options;
  options.language = QString::fromLatin1(GetParam());
  options.servers = {DemoServer("1", "Seoul", "kr", 4), DemoServer("2", "Tokyo", "jp", 2)};
  options.realListPage = true;
  app = std::make_unique<AppUnderTest>(options);
  app->load();
  expectLike("disconnected");

  app->startRunHeldAtTheTunnel();
  app->finishRun(1);
  expectLike("connected");

  app->startRunHeldAtTheTunnel();
  app->finishRun(0);
  app::ConnectionView* connection = app->view().mainPage()->connectionView();
  click(connection->serverRow());
  app::PageStack& stack = *app->view().pageStack();
  ASSERT_TRUE(waitFor([&] { return stack.pages().size() == 1 && !stack.busy(); }));
  auto* list = qobject_cast<app::ServerListView*>(stack.pages().first());
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(waitFor([&] { return !list->progress().isVisible(); }));
  expectLike("server-list");

  QPointer<app::ServerListView> leaving = list;
  click(list->rows().value(1));
  ASSERT_TRUE(waitFor([&] { return leaving.isNull(); })) << "the page has slid out and gone";
  app->startRunHeldAtTheTunnel();
  app->finishRun(1);
  click(connection->serverRow());
  ASSERT_TRUE(waitFor([&] { return app->view().messageDialog()->isOpen(); }));
  expectLike("dialog");
}

INSTANTIATE_TEST_SUITE_P(Languages, ReferenceScreens, ::testing::Values("en", "ko"));

}  // namespace
