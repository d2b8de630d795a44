/*
 * The lock decides which process is first; the local socket only carries the second one's request.
 * The constructor derives both names from the folder, so starts given the same folder meet.
 * Acquire then either listens on that socket or writes to it and gives up.
 */
#include "host/posix/single_instance.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QLocalSocket>

namespace host {
namespace {

constexpr const char* kInstanceName = "com.tarvoneth.vpnagent";

}  // namespace

SingleInstance::SingleInstance(const std::filesystem::path& folder,
                               std::function<void()> onActivate)
    : onActivate_(std::move(onActivate)) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const QString lockPath = QString::fromStdString((folder / kInstanceName).string()) + ".lock";
  lock_ = std::make_unique<QLockFile>(lockPath);
  lock_->setStaleLockTime(0);  // a lock whose process is gone is stale at once
  // Socket names are short; the folder's hash keeps instances of different folders apart.
  const QByteArray hash =
      QCryptographicHash::hash(lockPath.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  // For user 1000 the name is com.tarvoneth.vpnagent-1000- followed by 16 hex digits, the first 64
  // bits of the hash.
  serverName_ = QStringLiteral("%1-%2-%3").arg(kInstanceName).arg(::getuid()).arg(hash);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Acquire() {
  if (!lock_->tryLock(0)) {
    // Each wait below lasts at most two seconds, and the result is false whether or not the
    // request got through.
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (socket.waitForConnected(2000)) {
      socket.write("show\n");
      socket.waitForBytesWritten(2000);
      socket.disconnectFromServer();
    }
    return false;
  }
  // Done only with the lock held: earlier, it would remove the socket a running instance listens
  // on.
  QLocalServer::removeServer(serverName_);  // a socket left by a crashed run
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  server_.listen(serverName_);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        if (peer->readAll().startsWith("show") && onActivate_) {
          onActivate_();
        }
      });
    }
  });
  return true;
}

}  // namespace host
