#pragma once

#include <QString>

namespace app {

// The desktop entry that starts the window at login, hidden in the tray
// (~/.config/autostart/tarvoneth.desktop by default).
class LoginLaunch {
 public:
  // `entryFile`: where the entry lives; `program`: the absolute path of the window's program.
  LoginLaunch(QString entryFile, QString program);

  static QString DefaultEntryFile();
  // The flag that starts the window hidden in the tray.
  static constexpr const char* kHiddenFlag = "--hidden";

  bool enabled() const;
  // Writes the entry (atomically) or removes it; false, with a log line, when that failed.
  bool setEnabled(bool on) const;

  // An entry that exists but names another program (the folder of an older version, say
  // /opt/tarvoneth) or none to try is made to name this one; the rest of it is kept. True when
  // there is nothing to do or the entry was written.
  bool updateProgram() const;

  // The entry's text.
  QString entryText() const;

 private:
  QString execLine() const;
  QString tryExecLine() const;

  QString entryFile_;
  QString program_;
};

}  // namespace app
