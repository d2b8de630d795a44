#include "host/posix/service_connection.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>
#include <utility>

#include "contract/agent_contract.h"
#include "contract/service_status_contract.h"
#include "engine/method_channel.h"
#include "engine/standard_method_codec.h"
#include "service/agent_frame.h"

Q_LOGGING_CATEGORY(lcService, "tarvoneth.host.service")

namespace host {
namespace {

namespace codec = engine::StandardMethodCodec;

// How long after losing the service the socket is tried once more, whether or not its folder
// changed.
constexpr std::chrono::milliseconds kRetryAfterLoss{500};

// The nearest folder that exists on the way to the socket: where its coming shows first.
QString NearestExistingFolder(const std::filesystem::path& socket) {
  std::filesystem::path folder = socket.parent_path();
  std::error_code ignored;
  while (!folder.empty() && !std::filesystem::is_directory(folder, ignored) &&
         folder != folder.root_path()) {
    folder = folder.parent_path();
  }
  return QString::fromStdString(folder.string());
}

}  // namespace

ServiceConnection::ServiceConnection(std::filesystem::path socket,
                                     engine::BinaryMessenger& messenger, QObject* parent)
    : QObject(parent), path_(std::move(socket)), messenger_(messenger) {
  connect(&socket_, &QLocalSocket::connected, this, [this] {
    qCInfo(lcService).noquote() << "connected to the VPN service at" << socket_.fullServerName();
    reader_ = service::FrameReader();
    if (!watcher_.directories().isEmpty()) {
      watcher_.removePaths(watcher_.directories());
    }
    if (told_ != true) {
      TellApp(contract::service_status::method::kServiceBack);
    }
  });
  connect(&socket_, &QLocalSocket::readyRead, this, &ServiceConnection::ReadFrames);
  // Both a connection that ends and one that never came about end here.
  connect(&socket_, &QLocalSocket::stateChanged, this,
          [this](QLocalSocket::LocalSocketState state) {
            if (state == QLocalSocket::UnconnectedState) {
              Lost();
            }
          });
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
    if (socket_.state() == QLocalSocket::UnconnectedState) {
      Connect();
    }
  });
}

ServiceConnection::~ServiceConnection() {
  socket_.disconnect(this);
  watcher_.disconnect(this);
  messenger_.SetMessageHandler(contract::agent_channel::kName, nullptr);
}

void ServiceConnection::Start() {
  messenger_.SetMessageHandler(
      contract::agent_channel::kName,
      [this](std::vector<std::uint8_t> message, engine::BinaryReply reply) {
        Forward(std::move(message), std::move(reply));
      });
  Connect();
}

void ServiceConnection::Connect() {
  socket_.connectToServer(QString::fromStdString(path_.string()));
}

std::uint32_t ServiceConnection::Send(std::vector<std::uint8_t> call) {
  const std::uint32_t id = nextId_++;
  if (nextId_ == 0) {
    nextId_ = 1;
  }
  const auto bytes = service::EncodeFrame({service::FrameKind::kCall, id, std::move(call)});
  socket_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  return id;
}

void ServiceConnection::Forward(std::vector<std::uint8_t> message, engine::BinaryReply reply) {
  if (!connected()) {
    reply(codec::EncodeErrorEnvelope(contract::agent_channel::error::kServiceUnavailable,
                                     "the VPN service is not running", engine::EncodableValue()));
    return;
  }
  pending_[Send(std::move(message))] = std::move(reply);
}

void ServiceConnection::ReadFrames() {
  const QByteArray bytes = socket_.readAll();
  reader_.Append({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                  static_cast<std::size_t>(bytes.size())});
  while (true) {
    auto next = reader_.Next();
    if (std::holds_alternative<service::FrameReader::NeedMore>(next)) {
      return;
    }
    if (const auto* malformed = std::get_if<service::FrameReader::Malformed>(&next)) {
      qCWarning(lcService).noquote()
          << "the VPN service sent a malformed frame:" << QString::fromStdString(malformed->reason);
      socket_.abort();
      return;
    }
    auto& frame = std::get<service::Frame>(next);
    if (frame.kind == service::FrameKind::kReply) {
      const auto it = pending_.find(frame.requestId);
      if (it != pending_.end()) {
        engine::BinaryReply reply = std::move(it->second);
        pending_.erase(it);
        reply(std::move(frame.payload));
      }
      if (frame.requestId == quitCall_) {
        emit quitCallSettled();
      }
    } else if (frame.kind == service::FrameKind::kEvent) {
      const auto event = codec::DecodeMethodCall(frame.payload);
      const bool* owns = event ? event.value().argument.GetIf<bool>() : nullptr;
      if (event && event.value().method == service::kTunnelOwnedEvent && owns != nullptr &&
          std::exchange(ownsTunnel_, *owns) != *owns) {
        engine::MethodChannel(messenger_, contract::service_status::kName)
            .InvokeMethod(contract::service_status::method::kTunnelOwned,
                          engine::EncodableValue(*owns), nullptr);
      }
    }
  }
}

void ServiceConnection::Lost() {
  // Every call still waiting is answered now: its answer will never come.
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto& [id, reply] : pending) {
    reply(codec::EncodeErrorEnvelope(contract::agent_channel::error::kServiceUnavailable,
                                     "the VPN service went away", engine::EncodableValue()));
  }
  // Its block may be kept for this window's reconnect to the service's next run.
  blockMayBeKept_ = blockMayBeKept_ || ownsTunnel_;
  ownsTunnel_ = false;
  if (quitCall_ != 0) {
    emit quitCallSettled();
  }
  const bool wasConnected = told_ == true;
  if (told_ != false) {
    qCInfo(lcService).noquote() << "the VPN service is not running at"
                                << QString::fromStdString(path_.string());
    TellApp(contract::service_status::method::kServiceLost);
  }
  WatchForService();
  if (wasConnected) {
    // Under socket activation systemd holds the socket across the service's death: its folder
    // never changes, and a connection is what starts the service again. One try, a moment
    // later; when nobody listens, the folder's next change brings the next one.
    QTimer::singleShot(kRetryAfterLoss, this, [this] {
      if (socket_.state() == QLocalSocket::UnconnectedState) {
        Connect();
      }
    });
  }
}

void ServiceConnection::WatchForService() {
  const QString folder = NearestExistingFolder(path_);
  if (watcher_.directories() == QStringList{folder}) {
    // The watch goes on: made anew, it would miss a change between the old one's end and the
    // new one's start (a socket renamed into place just after a try that came too early).
    return;
  }
  if (!watcher_.directories().isEmpty()) {
    watcher_.removePaths(watcher_.directories());
  }
  watcher_.addPath(folder);
}

void ServiceConnection::TellApp(const char* method) {
  told_ = method == std::string_view(contract::service_status::method::kServiceBack);
  engine::MethodChannel(messenger_, contract::service_status::kName)
      .InvokeMethod(method, engine::EncodableValue(), nullptr);
}

void ServiceConnection::TakeDownOwnTunnel(std::chrono::milliseconds limit) {
  if (!connected() && blockMayBeKept_) {
    // The service went away while this window's tunnel was up, and its next run may keep the
    // block for this window: a connection starts that run (socket activation), which lowers
    // the block once no window takes it over.
    qCInfo(lcService) << "waking the VPN service so that it lets go of this window's block";
    socket_.connectToServer(QString::fromStdString(path_.string()));
    socket_.waitForConnected(static_cast<int>(limit.count()));
    socket_.abort();
    return;
  }
  if (!connected() || !ownsTunnel_) {
    return;
  }
  qCInfo(lcService) << "asking the VPN service to take this window's tunnel down";
  QEventLoop loop;
  connect(this, &ServiceConnection::quitCallSettled, &loop, &QEventLoop::quit);
  QTimer::singleShot(limit, &loop, &QEventLoop::quit);
  quitCall_ = Send(codec::EncodeMethodCall({contract::agent_channel::method::kRemoveTunnel, {}}));
  loop.exec();
  quitCall_ = 0;
}

}  // namespace host
