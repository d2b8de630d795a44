/*
 * Exercises the desktop settings store through its public getters and setters, on real files in
 * temporary folders. Each test makes sure the Qt application exists, builds a path, constructs a
 * UserSettings on it and flattens what the getters say into one comparable value. Persistence is
 * proved with two instances on the same path: the first is changed and destroyed, the second must
 * read the choices back. The rest feeds the store absent, damaged or foreign files and expects
 * defaults for whatever cannot be used.
 */
#include "app/desktop/user_settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <fstream>

#include "app/support/qt_test_application.h"
#include "support/temp_dir.h"

namespace {

using app::UserSettings;

// The stream is a temporary, so it is flushed and closed when this statement ends, before a
// UserSettings opens the same path.
void Write(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file) << text;
}

// Filled by position, so the field order must match SeenIn and the tables below. The last field
// has an initialiser, so a row that leaves it out expects the local network to be disallowed.
struct Seen {
  bool launchAtLogin, connectOnStart, startHidden, blockWhenDropped, notifications;
  UserSettings::Language language;
  bool remembered;
  bool allowLocalNetwork = false;
};

// The remembered server is reduced to whether there is one; its contents are compared separately
// where they matter.
Seen SeenIn(const UserSettings& settings) {
  return {settings.launchAtLogin(),          settings.connectOnStart(),   settings.startHidden(),
          settings.blockWhenDropped(),       settings.notifications(),    settings.language(),
          settings.lastServer().has_value(), settings.allowLocalNetwork()};
}

// The two true values are blockWhenDropped and notifications; the final false means that no server
// is remembered.
constexpr Seen kDefaults{false, false, false, true, true, UserSettings::Language::kSystem, false};

// A field added to Seen must be added here too, or a difference in it would go unnoticed.
bool operator==(const Seen& a, const Seen& b) {
  return a.launchAtLogin == b.launchAtLogin && a.connectOnStart == b.connectOnStart &&
         a.startHidden == b.startHidden && a.blockWhenDropped == b.blockWhenDropped &&
         a.notifications == b.notifications && a.language == b.language &&
         a.remembered == b.remembered && a.allowLocalNetwork == b.allowLocalNetwork;
}

// The fallback works key by key, not file by file: version=0 with startHidden=true keeps that
// choice and defaults the others, and version=7 still yields Korean although it carries an unknown
// key.
TEST(UserSettings, MissingCorruptUnreadableOrOddFilesGiveTheDefaults) {
  test_support::ensureQtApplication();
  const struct {
    const char* name;
    const char* text;  // nullptr: no file at all
    Seen seen;
  } cases[] = {
      {"no file", nullptr, kDefaults},
      {"an empty file", "", kDefaults},
      {"bytes that are no settings", "\x01\x02[[[\xff\xfe\n=\n==\n", kDefaults},
      {"values of the wrong kind",
       "[General]\nconnectOnStart=banana\nnotifications=2\nlanguage=fr\nlastServer\\idx=\n",
       kDefaults},
      {"an older file with fewer keys",
       "[General]\nversion=0\nstartHidden=true\n",
       {false, false, true, true, true, UserSettings::Language::kSystem, false}},
      {"a file of a newer version",
       "[General]\nversion=7\nlanguage=ko\nfutureKey=1\n",
       {false, false, false, true, true, UserSettings::Language::kKorean, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir folder;
    const auto file = folder / "settings.conf";
    // Null and "" are different cases: the first leaves no file, the second creates an empty one.
    if (c.text != nullptr) {
      Write(file, c.text);
    }
    const UserSettings settings(QString::fromStdString(file.string()));
    EXPECT_TRUE(SeenIn(settings) == c.seen);
  }
}

TEST(UserSettings, ASettingsPathThatCannotBeReadGivesTheDefaults) {
  test_support::ensureQtApplication();
  test_support::TempDir folder;
  const auto file = folder / "settings.conf";
  std::filesystem::create_directory(file);  // a folder where the file should be
  const UserSettings settings(QString::fromStdString(file.string()));
  EXPECT_TRUE(SeenIn(settings) == kDefaults);
}

TEST(UserSettings, ChoicesAndTheRememberedServerSurviveARestart) {
  test_support::ensureQtApplication();
  test_support::TempDir folder;
  // The test does not create "sub", so the values can only come back if saving also makes the
  // folder.
  const QString file = QString::fromStdString((folder / "sub/settings.conf").string());
  {
    UserSettings settings(file);
    int changes = 0;
    QObject::connect(&settings, &UserSettings::changed, [&changes] { ++changes; });
    // Each value set here is the opposite of its default, so a choice that was not saved shows up
    // in the second instance.
    settings.setLaunchAtLogin(true);
    settings.setConnectOnStart(true);
    settings.setStartHidden(true);
    settings.setBlockWhenDropped(false);
    settings.setNotifications(false);
    settings.setLanguage(UserSettings::Language::kKorean);
    settings.rememberServer({"7", "Tokyo", "203.0.113.20"});
    settings.setAllowLocalNetwork(true);
    // Eight setters ran and each one changed something, hence one signal apiece.
    EXPECT_EQ(changes, 8);
  }
  const UserSettings again(file);
  EXPECT_TRUE(SeenIn(again) ==
              (Seen{true, true, true, false, false, UserSettings::Language::kKorean, true, true}));
  // Stops the test here when nothing was remembered, since the lines below dereference the
  // optional.
  ASSERT_TRUE(again.lastServer().has_value());
  EXPECT_EQ(again.lastServer()->idx, "7");
  EXPECT_EQ(again.lastServer()->serverName, "Tokyo");
  EXPECT_EQ(again.lastServer()->publicIp, "203.0.113.20");
}

// One setter call has to replace the damaged content: the new value is read back and the untouched
// settings come out as defaults.
TEST(UserSettings, AChoiceMadeAfterACorruptFileWritesAWholeGoodFile) {
  test_support::ensureQtApplication();
  test_support::TempDir folder;
  const auto file = folder / "settings.conf";
  Write(file, "\x01\x02[[[\xff\xfe\n=\n");
  {
    UserSettings settings(QString::fromStdString(file.string()));
    settings.setNotifications(false);
  }
  const UserSettings again(QString::fromStdString(file.string()));
  EXPECT_TRUE(SeenIn(again) ==
              (Seen{false, false, false, true, false, UserSettings::Language::kSystem, false}));
}

}  // namespace
