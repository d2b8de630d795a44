/*
 * Checks the autostart entry that LoginLaunch keeps, using files in temporary folders. setEnabled
 * writes or removes the entry, entryText gives its content, and updateProgram brings an existing
 * entry in line with the current program path. The small helpers read and write whole files and
 * pick out single lines for comparison.
 */
#include "app/desktop/login_launch.h"

#include <gtest/gtest.h>

#include <QFile>

#include "support/temp_dir.h"

namespace {

// Returns the first line for the key, whichever group it stands in, or an empty string. The match
// starts at the beginning of the line and includes the "=", so asking for Exec does not find
// TryExec.
QString Line(const QString& entry, const char* key) {
  for (const QString& line : entry.split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1String(key) + QLatin1Char('='))) {
      return line;
    }
  }
  return {};
}

QString ExecLine(const QString& entry) {
  return Line(entry, "Exec");
}

// A file that cannot be opened reads as empty text, the same as an empty file.
QString ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Opening for writing alone empties the file first, so nothing of an earlier case is left. It
// returns void because ASSERT_TRUE needs that; a failure there ends the helper, not the calling
// test.
void WriteAll(const QString& path, const QString& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text.toUtf8());
}

TEST(LoginLaunch, WritesAnEntryThatStartsTheWindowHiddenAndRemovesIt) {
  test_support::TempDir folder;
  // The autostart folder does not exist yet, so enabling has to create it along with the file.
  const QString entry = QString::fromStdString((folder / "autostart/tarvoneth.desktop").string());
  const app::LoginLaunch launch(entry, QStringLiteral("/opt/tarvoneth/ostrevan"));
  EXPECT_FALSE(launch.enabled());

  ASSERT_TRUE(launch.setEnabled(true));
  EXPECT_TRUE(launch.enabled());
  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.startsWith(QLatin1String("[Desktop Entry]\nType=Application\n")));
  EXPECT_EQ(ExecLine(text), "Exec=\"/opt/tarvoneth/ostrevan\" --hidden");
  EXPECT_EQ(Line(text, "TryExec"), "TryExec=/opt/tarvoneth/ostrevan")
      << "once the program is gone, the desktop skips the entry";

  ASSERT_TRUE(launch.setEnabled(false));
  EXPECT_FALSE(launch.enabled());
  EXPECT_TRUE(launch.setEnabled(false)) << "removing what is gone is no failure";
}

TEST(LoginLaunch, QuotesAProgramPathSoThatItStaysOneArgument) {
  // Two rounds of escaping apply. Quoting an argument puts a backslash before each quote,
  // backtick, dollar sign and backslash, and the value of a key then doubles every backslash. So $
  // ends up as \\$, and a single backslash in the path as four.
  const struct {
    const char* program;
    const char* exec;
  } cases[] = {
      {"/home/a b/ostrevan", "Exec=\"/home/a b/ostrevan\" --hidden"},
      {"/x/$HOME`id`\"/o", "Exec=\"/x/\\\\$HOME\\\\`id\\\\`\\\\\"/o\" --hidden"},
      {"/x\\y/o", "Exec=\"/x\\\\\\\\y/o\" --hidden"},
  };
  for (const auto& c : cases) {
    const app::LoginLaunch launch(QStringLiteral("/unused"), QString::fromUtf8(c.program));
    EXPECT_EQ(ExecLine(launch.entryText()), QString::fromUtf8(c.exec)) << c.program;
  }
  test_support::TempDir folder;
  const QString entry = QString::fromStdString((folder / "tarvoneth.desktop").string());
  // A line break in the path would start a second Exec line of its own, so enabling is refused and
  // no file is left.
  EXPECT_FALSE(app::LoginLaunch(entry, QStringLiteral("/x\nExec=evil")).setEnabled(true));
  EXPECT_FALSE(QFile::exists(entry));
}

// The entry that an older version wrote names its program's folder then (/opt/tarvoneth) and
// nothing to try: the window, started from its new folder, makes it name itself and keeps what
// the user or the desktop set in it.
TEST(LoginLaunch, UpdatesAnEntryThatNamesAnotherProgram) {
  test_support::TempDir folder;
  const QString entry = QString::fromStdString((folder / "tarvoneth.desktop").string());
  const QString program = QStringLiteral("/usr/lib/tarvoneth/ostrevan");
  const app::LoginLaunch launch(entry, program);
  const QString current = launch.entryText();
  // The first case lacks TryExec, which is added right below the group header, while the
  // switched-off flag and the order of the other lines stay. In the second TryExec is replaced
  // where it stands, Exec is added below the header, and the Exec of the other group is untouched.
  // A file without the group is replaced by a fresh entry.
  const struct {
    const char* what;
    QString before;
    QString after;  // empty: the entry stays as it was
  } cases[] = {
      {"the older version's entry, switched off by the desktop",
       QStringLiteral("[Desktop Entry]\nType=Application\nName=Tarvoneth VPN\n"
                      "Exec=\"/opt/tarvoneth/ostrevan\" --hidden\nTerminal=false\n"
                      "X-GNOME-Autostart-enabled=false\n"),
       QStringLiteral("[Desktop Entry]\nTryExec=/usr/lib/tarvoneth/ostrevan\nType=Application\n"
                      "Name=Tarvoneth VPN\nExec=\"/usr/lib/tarvoneth/ostrevan\" --hidden\n"
                      "Terminal=false\nX-GNOME-Autostart-enabled=false\n")},
      {"a stale TryExec and an Exec in another group",
       QStringLiteral("[Desktop Entry]\nTryExec=/opt/tarvoneth/ostrevan\nName=T\n"
                      "[Desktop Action x]\nExec=/opt/other\n"),
       QStringLiteral("[Desktop Entry]\nExec=\"/usr/lib/tarvoneth/ostrevan\" --hidden\n"
                      "TryExec=/usr/lib/tarvoneth/ostrevan\nName=T\n"
                      "[Desktop Action x]\nExec=/opt/other\n")},
      {"an entry that is current", current, QString()},
      {"a file that is no desktop entry", QStringLiteral("garbage"), current},
  };
  for (const auto& c : cases) {
    WriteAll(entry, c.before);
    EXPECT_TRUE(launch.updateProgram()) << c.what;
    EXPECT_EQ(ReadAll(entry), c.after.isEmpty() ? c.before : c.after) << c.what;
  }
  // The loop leaves its last entry behind, so it is removed to test the case without a file, which
  // counts as success.
  QFile::remove(entry);
  EXPECT_TRUE(launch.updateProgram());
  EXPECT_FALSE(QFile::exists(entry)) << "a login entry the user never chose is not made";
}

}  // namespace
