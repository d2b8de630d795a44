#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace app {

// One dialog above the main screen: its title, its text, and whether its button ends the
// program.
struct Dialog {
  QString title;
  QString message;
  bool isExit = false;

  bool operator==(const Dialog&) const = default;
};

// The dialogs open above the main screen, the newest on top. While the window is hidden a
// failure is told elsewhere (a notification) where that is possible; while held (the connect
// on start, until it knows whether a reconnect takes over) dialogs wait; once closed (the
// program quits) nothing more is shown.
class DialogStack final : public QObject {
  Q_OBJECT

 public:
  // Tells a failure another way; false when it could not, and the dialog shows.
  using TellElsewhere = std::function<bool(const QString& title, const QString& message)>;

  using QObject::QObject;

  void show(const QString& title, const QString& message, bool isExit = false);
  // Closes the dialog on top, if any.
  void dismiss();
  std::optional<Dialog> top() const;
  const QList<Dialog>& all() const { return dialogs_; }

  void setTellElsewhere(TellElsewhere tell) { tellElsewhere_ = std::move(tell); }
  // Keeps dialogs back (a dialog that ends the program still shows) until release(), which
  // hands them over.
  void hold() { holding_ = true; }
  QList<Dialog> release();
  // Nothing shows from here on.
  void close() { closed_ = true; }

 signals:
  void changed();

 private:
  QList<Dialog> dialogs_;
  QList<Dialog> held_;
  TellElsewhere tellElsewhere_;
  bool holding_ = false;
  bool closed_ = false;
};

}  // namespace app
