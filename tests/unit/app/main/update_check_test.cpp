#include "app/main/update_check.h"

#include <gtest/gtest.h>

#include "app/support/demo_controller_process.h"
#include "app/support/qt_test_application.h"
#include "app/support/test_clients.h"
#include "main/list_test_support.h"

namespace {

using test_support::DemoControllerProcess;

// Parts compare as numbers, so 1.9.9 is older than 1.10.0, which a text comparison would get the
// wrong way round. A part that is absent counts as zero: 1.1.0 against 1.1 is equal and gives no
// offer.
TEST(UpdateCheckVersions, ComparePartByPart) {
  struct Case {
    const char* installed;
    const char* announced;
    bool offered;
  };
  const Case cases[] = {
      {"1.1.0", "1.1.1", true},  {"1.1.0", "1.1.0", false},  {"1.1.0", "1.2", true},
      {"1.9.9", "1.10.0", true}, {"1.9.10", "1.10.0", true}, {"1.10.0", "1.9.10", false},
      {"1.1.0", "1.1", false},   {"2.0", "1.99.99", false},
  };
  for (const auto& c : cases) {
    const auto installed = app::ParseVersion(c.installed);
    const auto announced = app::ParseVersion(c.announced);
    // Both must parse before they are dereferenced below.
    ASSERT_TRUE(installed && announced) << c.installed << " " << c.announced;
    EXPECT_EQ(app::CompareVersions(*installed, *announced) < 0, c.offered)
        << c.installed << " against " << c.announced;
  }
  // Parsing is strict: a suffix, a prefix, a sign, a space or an empty part rejects the whole text
  // instead of reading the digits that are there.
  for (const char* bad : {"1.2.0-beta", "", "1..2", "v1.2", "1.2.", " 1.2", "+1.2"}) {
    EXPECT_FALSE(app::ParseVersion(bad).has_value()) << bad;
  }
}

struct CheckCase {
  const char* announced;
  bool offered;
};

class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::ensureQtApplication(); }

  std::vector<QString> launched;
  // Returning true reports that the page opened; the recorded addresses let a test prove what was
  // launched, or that nothing was.
  std::function<bool(const QString&)> launcher = [this](const QString& url) {
    launched.push_back(url);
    return true;
  };
};

TEST_F(UpdateCheckTest, OffersANewerVersionAndOpensItsPageOnYes) {
  DemoControllerProcess controller{nlohmann::json{
      {"version", "1.2"}, {"download_url", "https://downloads.example/tarvoneth-1.2.exe"}}};
  // The list of launched pages lives in the fixture and is not cleared between the languages,
  // which is why two equal addresses are expected after the loop.
  for (const char* language : {"en", "ko"}) {
    const app::Localization l10n(language);
    app::UpdateCheck check(
        test_support::clientOf(controller), [] { return QString("1.1.0"); }, launcher, &l10n);
    test_support::await(check.checkWindowsUpdate());
    ASSERT_TRUE(check.offered()) << language;
    EXPECT_EQ(check.question(), l10n.updateQuestion("1.2"));
    EXPECT_EQ(check.title(), l10n.upgrade());
    check.accept();
    EXPECT_FALSE(check.offered()) << "Yes closes the dialog at once";
  }
  EXPECT_EQ(launched, (std::vector<QString>{"https://downloads.example/tarvoneth-1.2.exe",
                                            "https://downloads.example/tarvoneth-1.2.exe"}));
  EXPECT_EQ(app::Localization("en").updateQuestion("1.2"), "Move to ver.1.2 download page?");
}

TEST_F(UpdateCheckTest, StaysSilentUnlessTheControllerAnnouncesANewerNumberedVersion) {
  const app::Localization l10n("en");
  // Three ways to get no offer: the version is equal, older or not a plain number; the request
  // fails or its body is no JSON; or the version is newer but its page cannot be opened.
  const std::vector<nlohmann::json> configs = {
      {{"version", "1.1.0"}},
      {{"version", "1.2.0-beta"}},
      {{"version", "1.0.9"}},
      {{"version", "1.9.0"}, {"faults", {{"agents/version/linux", {{"status", 500}}}}}},
      {{"version", "1.9.0"}, {"faults", {{"agents/version/linux", {{"body", "not json"}}}}}},
      // Pages the launcher would refuse: such an offer could never be taken.
      {{"version", "1.9.0"}, {"download_url", "javascript:alert(1)"}},
      {{"version", "1.9.0"}, {"download_url", "file:///etc/passwd"}},
      {{"version", "1.9.0"}, {"download_url", "https://"}},
  };
  for (const auto& config : configs) {
    DemoControllerProcess controller{config};
    app::UpdateCheck check(
        test_support::clientOf(controller), [] { return QString("1.1.0"); }, launcher, &l10n);
    test_support::await(check.checkWindowsUpdate());
    EXPECT_FALSE(check.offered()) << config.dump();
  }
  EXPECT_TRUE(launched.empty());
}

TEST_F(UpdateCheckTest, APageThatFailsToOpenAfterYesIsTold) {
  DemoControllerProcess controller{nlohmann::json{
      {"version", "1.2"}, {"download_url", "https://downloads.example/tarvoneth-1.2.exe"}}};
  const app::Localization l10n("en");
  int told = 0;
  // This launcher reports failure, so the check has an offer to accept but no page that opens.
  app::UpdateCheck check(
      test_support::clientOf(controller), [] { return QString("1.1.0"); },
      [](const QString&) { return false; }, &l10n);
  QObject::connect(&check, &app::UpdateCheck::launchFailed, [&told] { ++told; });
  test_support::await(check.checkWindowsUpdate());
  ASSERT_TRUE(check.offered());

  // The signal is counted right after this call with no event loop in between, so the failure has
  // to be reported from within accept.
  check.accept();

  EXPECT_FALSE(check.offered());
  EXPECT_EQ(told, 1);
}

}  // namespace
