// The page stack's openers: each gets the result of its own page, once it has closed.
#include "app/main/navigator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <optional>

#include "app/support/qt_test_application.h"

namespace {

QCoro::Task<> Open(app::Navigator& navigator, std::optional<QVariant>& result) {
  result = co_await navigator.push(nullptr);
}

TEST(Navigator, EachOpenerGetsItsOwnPagesResultAfterTheCloserHasReturned) {
  test_support::ensureQtApplication();
  app::Navigator navigator;
  int depthChanges = 0;
  QObject::connect(&navigator, &app::Navigator::depthChanged, [&] { ++depthChanges; });
  std::optional<QVariant> beneath;
  std::optional<QVariant> above;
  const QCoro::Task<> openingBeneath = Open(navigator, beneath);
  const QCoro::Task<> openingAbove = Open(navigator, above);
  EXPECT_EQ(navigator.depth(), 2);

  navigator.pop(QStringLiteral("above"));
  EXPECT_EQ(navigator.depth(), 1);
  EXPECT_FALSE(above) << "resumed inside the closer's call";
  QCoreApplication::processEvents();
  ASSERT_TRUE(above);
  EXPECT_EQ(above->toString(), "above");
  EXPECT_FALSE(beneath) << "the page beneath is still open";

  navigator.pop();
  QCoreApplication::processEvents();
  ASSERT_TRUE(beneath);
  EXPECT_FALSE(beneath->isValid());
  EXPECT_EQ(navigator.depth(), 0);

  // Nothing open: nothing to close.
  navigator.pop(QStringLiteral("stray"));
  QCoreApplication::processEvents();
  EXPECT_EQ(navigator.depth(), 0);
  EXPECT_EQ(depthChanges, 4);
}

TEST(Navigator, APageClosedBeforeItsOpenerWaitsStillGivesItsResult) {
  test_support::ensureQtApplication();
  app::Navigator navigator;
  // A view that closes the page as it opens it (as for a page it has no view for).
  QObject::connect(&navigator, &app::Navigator::pushRequested,
                   [&navigator] { navigator.pop(QStringLiteral("at once")); });
  std::optional<QVariant> result;
  const QCoro::Task<> opening = Open(navigator, result);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->toString(), "at once");
  EXPECT_EQ(navigator.depth(), 0);
  QCoreApplication::processEvents();
}

}  // namespace
