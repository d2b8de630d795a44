#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>

namespace host {

// One running client per user: a lock file, plus a local socket on which the running instance
// listens. A second start finds the lock taken, asks the running instance to come forward and
// gives up.
class SingleInstance final : public QObject {
  Q_OBJECT

 public:
  // `folder` holds the lock and names the socket; `onActivate` runs in the first instance when a
  // second one starts.
  SingleInstance(const std::filesystem::path& folder, std::function<void()> onActivate);
  ~SingleInstance() override;

  // True: this is the first instance (and now holds the lock). False: another one runs; it has
  // been asked to show its window (if it could be reached yet).
  bool Acquire();

 private:
  QString serverName_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
  std::function<void()> onActivate_;
};

}  // namespace host
