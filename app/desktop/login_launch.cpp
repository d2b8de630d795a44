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

// A desktop entry's string value: a backslash escaped.
QString StringValue(QString value) {
  return value.replace(QLatin1String("\\"), QLatin1String("\\\\"));
}

bool WriteEntry(const QString& entryFile, const QString& text) {
  QDir().mkpath(QFileInfo(entryFile).absolutePath());
  QSaveFile file(entryFile);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
    qCInfo(lcLogin).noquote() << "cannot write" << entryFile << ":" << file.errorString();
    return false;
  }
  return true;
}

// A value of one line only: a line break would start a key of its own.
bool CanStandInEntry(const QString& program) {
  if (program.contains(QLatin1Char('\n')) || program.contains(QLatin1Char('\r'))) {
    qCInfo(lcLogin) << "the program's path cannot stand in a desktop entry";
    return false;
  }
  return true;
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

QString LoginLaunch::execLine() const {
  return QStringLiteral("Exec=%1 %2").arg(QuotedArgument(program_), QLatin1String(kHiddenFlag));
}

QString LoginLaunch::tryExecLine() const {
  return QStringLiteral("TryExec=") + StringValue(program_);
}

QString LoginLaunch::entryText() const {
  // TryExec: once the program is gone (the package removed), the desktop skips the entry
  // instead of failing at every login.
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Tarvoneth VPN\n"
             "Comment=Starts Tarvoneth VPN in the system tray\n"
             "Icon=tarvoneth\n"
             "%1\n"
             "%2\n"
             "Terminal=false\n"
             "X-GNOME-Autostart-enabled=true\n")
      .arg(tryExecLine(), execLine());
}

bool LoginLaunch::updateProgram() const {
  QFile file(entryFile_);
  if (!file.exists()) {
    return true;
  }
  if (!CanStandInEntry(program_) || !file.open(QIODevice::ReadOnly)) {
    return false;
  }
  const QString original = QString::fromUtf8(file.readAll());
  QStringList lines = original.split(QLatin1Char('\n'));
  // The lines of the main group are brought up to date; the rest (say a desktop's own
  // "X-GNOME-Autostart-enabled=false") stays as the user left it.
  bool inMain = false;
  bool sawExec = false;
  bool sawTryExec = false;
  qsizetype mainStart = -1;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    if (line.startsWith(QLatin1Char('['))) {
      inMain = line.trimmed() == QLatin1String("[Desktop Entry]");
      if (inMain) {
        mainStart = i;
      }
    } else if (inMain && line.startsWith(QLatin1String("Exec="))) {
      lines[i] = execLine();
      sawExec = true;
    } else if (inMain && line.startsWith(QLatin1String("TryExec="))) {
      lines[i] = tryExecLine();
      sawTryExec = true;
    }
  }
  if (mainStart < 0) {
    return WriteEntry(entryFile_, entryText());  // not an entry at all: ours again
  }
  if (!sawExec) {
    lines.insert(mainStart + 1, execLine());
  }
  if (!sawTryExec) {
    lines.insert(mainStart + 1, tryExecLine());
  }
  const QString text = lines.join(QLatin1Char('\n'));
  if (text == original) {
    return true;
  }
  qCInfo(lcLogin).noquote() << "the login entry names this program again:" << program_;
  return WriteEntry(entryFile_, text);
}

bool LoginLaunch::setEnabled(bool on) const {
  if (!on) {
    if (QFile::exists(entryFile_) && !QFile::remove(entryFile_)) {
      qCInfo(lcLogin).noquote() << "cannot remove" << entryFile_;
      return false;
    }
    return true;
  }
  return CanStandInEntry(program_) && WriteEntry(entryFile_, entryText());
}

}  // namespace app
