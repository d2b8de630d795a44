/*
 * Starts a dbus-daemon of its own for the tests, with its configuration and socket in a temporary
 * folder, and keeps the address that the daemon prints. The constructor does not throw: on a
 * failure it writes to stderr and returns before address_ is assigned. The destructor ends the
 * daemon.
 */
#include "app/support/private_session_bus.h"

#include <QFile>
#include <iostream>

namespace test_support {

PrivateSessionBus::PrivateSessionBus() {
  const QString folder = QString::fromStdString(folder_.path().string());
  const QString config = folder + QStringLiteral("/bus.conf");
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) {
    std::cerr << "private bus: cannot write its configuration\n";
    return;
  }
  file.write(
      QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                     "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig>\n"
                     "  <type>session</type>\n"
                     "  <listen>unix:path=%1/bus</listen>\n"
                     "  <auth>EXTERNAL</auth>\n"
                     "  <allow_anonymous/>\n"
                     "  <policy context=\"default\">\n"
                     "    <allow user=\"*\"/>\n"
                     "    <allow own=\"*\"/>\n"
                     "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                     "    <allow receive_sender=\"*\"/>\n"
                     "  </policy>\n"
                     "</busconfig>\n")
          .arg(folder)
          .toUtf8());
  // Closing flushes the text to disk, which has to happen before the daemon reads it.
  file.close();
  // With --nofork the daemon stays the direct child, so the destructor's terminate() reaches it.
  // The 1 sends the address to stdout, where readLine() picks it up.
  daemon_.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                 QStringLiteral("--config-file=") + config});
  if (!daemon_.waitForStarted(10000) || !daemon_.waitForReadyRead(10000)) {
    std::cerr << "private bus: dbus-daemon did not start: " << daemon_.errorString().toStdString()
              << "\n";
    return;
  }
  address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus() {
  daemon_.terminate();
  if (!daemon_.waitForFinished(5000)) {
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }
}

}  // namespace test_support
