#include "app/desktop/login_launch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcLogin, "tarvoneth.app.login")

namespace app {
namespace {

// A desktop entry's Exec argument: quoted, with the characters that quoting reserves escaped,
// and every backslash doubled once more for the string rules of the entry's values.
QString QuotedArgument(const QString& argument) {
  QString quoted;
  for (const QChar c : argument) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
        c == QLatin1Char('\\')) {
      quoted += QLatin1Char('\\');
    }
    quoted += c;
  }
  quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

LoginLaunch::LoginLaunch(QString entryFile, QString program)
    : entryFile_(std::move(entryFile)), program_(std::move(program)) {}

QString LoginLaunch::DefaultEntryFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/autostart/tarvoneth.desktop");
}

bool LoginLaunch::enabled() const {
  return QFileInfo::exists(entryFile_);
}

QString LoginLaunch::entryText() const {
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Tarvoneth VPN\n"
             "Comment=Starts Tarvoneth VPN in the system tray\n"
             "Icon=tarvoneth\n"
             "Exec=%1 %2\n"
             "Terminal=false\n"
             "X-GNOME-Autostart-enabled=true\n")
      .arg(QuotedArgument(program_), QLatin1String(kHiddenFlag));
}

bool LoginLaunch::setEnabled(bool on) const {
  if (!on) {
    if (QFile::exists(entryFile_) && !QFile::remove(entryFile_)) {
      qCInfo(lcLogin).noquote() << "cannot remove" << entryFile_;
      return false;
    }
    return true;
  }
  if (program_.contains(QLatin1Char('\n')) || program_.contains(QLatin1Char('\r'))) {
    qCInfo(lcLogin) << "the program's path cannot stand in a desktop entry";
    return false;
  }
  QDir().mkpath(QFileInfo(entryFile_).absolutePath());
  QSaveFile file(entryFile_);
  if (!file.open(QIODevice::WriteOnly) || file.write(entryText().toUtf8()) < 0 || !file.commit()) {
    qCInfo(lcLogin).noquote() << "cannot write" << entryFile_ << ":" << file.errorString();
    return false;
  }
  return true;
}

}  // namespace app
