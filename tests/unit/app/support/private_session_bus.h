#pragma once

#include <QProcess>
#include <QString>

#include "support/temp_dir.h"

namespace test_support {

// A D-Bus daemon of the test's own, listening on a socket in a temporary folder (a `unix:path=`
// address, which other namespaces can reach), open to any user. Stopped when the object goes.
class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // Empty when the daemon did not start; the reason is on standard error.
  const QString& address() const { return address_; }

 private:
  TempDir folder_;
  QProcess daemon_;
  QString address_;
};

}  // namespace test_support
