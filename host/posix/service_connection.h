#pragma once

#include <QFileSystemWatcher>
#include <QLocalSocket>
#include <QObject>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>

#include "engine/binary_messenger.h"
#include "service/frame_reader.h"

namespace host {

// The window's end of the agent channel on Linux: the channel's bytes go to the VPN service
// over its socket, and its answers come back as the channel's replies, so the app sees the same
// channel as when the agent ran in this process.
//
// It watches the connection: when the service is not there or goes away, every pending call is
// answered "service-unavailable" at once and the app is told (the service-status channel);
// when the socket's folder changes (the service started again) it connects again and tells
// the app the service is back. Nothing here waits on the UI thread.
class ServiceConnection final : public QObject {
  Q_OBJECT

 public:
  ServiceConnection(std::filesystem::path socket, engine::BinaryMessenger& messenger,
                    QObject* parent = nullptr);
  ~ServiceConnection() override;

  // Takes over the agent channel and connects. Once the app runs, so that it hears the first
  // news of the service.
  void Start();

  // At quit: asks the service to take down the tunnel this window brought up, and waits for
  // the answer (the Qt loop turning) at most `limit`. Does nothing when the window owns none.
  void TakeDownOwnTunnel(std::chrono::milliseconds limit);

  bool connected() const { return socket_.state() == QLocalSocket::ConnectedState; }
  bool ownsTunnel() const { return ownsTunnel_; }

 signals:
  // A reply to a call of TakeDownOwnTunnel came, or the connection ended.
  void quitCallSettled();

 private:
  void Connect();
  void Forward(std::vector<std::uint8_t> message, engine::BinaryReply reply);
  void ReadFrames();
  void Lost();
  void WatchForService();
  void TellApp(const char* method);
  std::uint32_t Send(std::vector<std::uint8_t> call);

  std::filesystem::path path_;
  engine::BinaryMessenger& messenger_;
  QLocalSocket socket_;
  QFileSystemWatcher watcher_;
  service::FrameReader reader_;
  std::map<std::uint32_t, engine::BinaryReply> pending_;
  std::uint32_t nextId_ = 1;
  std::uint32_t quitCall_ = 0;
  bool ownsTunnel_ = false;
  // The service went away while this window owned the tunnel (and perhaps kept its block).
  bool blockMayBeKept_ = false;
  // What the app was told last: the service is there (true) or not (false); nothing yet.
  std::optional<bool> told_;
};

}  // namespace host
