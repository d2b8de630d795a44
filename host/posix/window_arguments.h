#pragma once

#include <QStringList>
#include <optional>

namespace host {

// The window's command line: its own --hidden (start in the tray), --help and --version. Qt's
// options (-platform, -display and the rest) are Qt's, so the arguments are judged after
// QApplication took them; a command line of the window's own arguments alone is judged before
// Qt starts, so that `tarvoneth --help` needs no display.

// Before QApplication: the exit status to end with, or nothing when the window runs or the
// verdict waits for Qt.
std::optional<int> AnswerBeforeQt(int argc, char** argv);
// After QApplication took its options from the command line: the exit status to end with, or
// nothing when the window runs.
std::optional<int> AnswerAfterQt(const QStringList& arguments);

}  // namespace host
