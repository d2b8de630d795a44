#include "app/desktop/login_launch.h"

#include <gtest/gtest.h>

#include <QFile>

#include "support/temp_dir.h"

namespace {

QString ExecLine(const QString& entry) {
  for (const QString& line : entry.split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1String("Exec="))) {
      return line;
    }
  }
  return {};
}

TEST(LoginLaunch, WritesAnEntryThatStartsTheWindowHiddenAndRemovesIt) {
  test_support::TempDir folder;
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

  ASSERT_TRUE(launch.setEnabled(false));
  EXPECT_FALSE(launch.enabled());
  EXPECT_TRUE(launch.setEnabled(false)) << "removing what is gone is no failure";
}

TEST(LoginLaunch, QuotesAProgramPathSoThatItStaysOneArgument) {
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
  EXPECT_FALSE(app::LoginLaunch(entry, QStringLiteral("/x\nExec=evil")).setEnabled(true));
  EXPECT_FALSE(QFile::exists(entry));
}

}  // namespace
