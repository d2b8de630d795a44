#include "app/controller_client.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QHostInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <coroutine>
#include <memory>
#include <utility>

#include "app/client_platform.h"
#include "app/failures.h"
#include "app/settings.h"

namespace app {

namespace {

// Whether the exchange itself failed. Qt reports answers such as 400, 404 or 503 as errors
// too, with the answer intact: those are answers. Failures of the connection or of the TLS
// session, or a body cut off or corrupted after the status line, are not.
bool exchangeFailed(QNetworkReply::NetworkError error, bool hasStatus) {
  const bool transportError =
      error > QNetworkReply::NoError && error <= QNetworkReply::UnknownNetworkError;
  return !hasStatus || transportError || error == QNetworkReply::ProtocolFailure;
}

ControllerReply readReply(QNetworkReply& reply) {
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (exchangeFailed(reply.error(), status.isValid())) {
    RecoverableFailure::Kind kind = RecoverableFailure::Kind::kNetwork;
    if (reply.error() == QNetworkReply::SslHandshakeFailedError) {
      kind = RecoverableFailure::Kind::kTls;
    } else if (reply.error() == QNetworkReply::OperationCanceledError) {
      // The transfer time limit aborts the reply; nothing else here cancels one.
      kind = RecoverableFailure::Kind::kTimeout;
    }
    throw RecoverableFailure(kind, reply.errorString());
  }
  return ControllerReply(
      status.toInt(),
      QString::fromLatin1(
          reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()),
      reply.rawHeader("Content-Type"), reply.readAll());
}

// Deletes a Qt object in a later turn of the event loop.
struct DeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};

// One exchange on a client of its own. Everything it needs is in its parameters, which the
// coroutine keeps.
QCoro::Task<ControllerReply> exchange(QNetworkRequest request, std::optional<QByteArray> form) {
  // A timed-out transfer resumes this coroutine from inside the reply's own code: the client
  // and its reply must outlive that call, so they go in a later turn.
  const std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(new QNetworkAccessManager);
  QNetworkReply* reply = form ? manager->post(request, *form) : manager->get(request);
  if (!reply->isFinished()) {
    co_await qCoro(reply, &QNetworkReply::finished);
  }
  co_return readReply(*reply);  // the manager deletes the reply with itself
}

QCoro::Task<std::optional<VersionInfo>> readVersion(QCoro::Task<ControllerReply> pending) {
  const ControllerReply reply = co_await std::move(pending);
  if (reply.status() != 200) {
    co_return std::nullopt;
  }
  co_return VersionInfo::fromEnvelope(reply.envelope());
}

// Suspends until the name lookup has answered; Qt delivers the answer in a later turn.
struct LookupAwaiter {
  QString name;
  QHostInfo info;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    QHostInfo::lookupHost(name, QCoreApplication::instance(),
                          [this, handle](const QHostInfo& answer) {
                            info = answer;
                            handle.resume();
                          });
  }
  QHostInfo await_resume() { return std::move(info); }
};

QString systemLocaleName() {
  return QLocale::system().name();
}

}  // namespace

ControllerClient::ControllerClient(QString host, std::optional<QSslConfiguration> tls,
                                   LocaleName localeName, std::chrono::milliseconds transferTimeout)
    : host_(std::move(host)),
      tls_(std::move(tls)),
      localeName_(localeName ? std::move(localeName) : LocaleName(systemLocaleName)),
      transferTimeout_(transferTimeout) {}

ControllerClient ControllerClient::fromSettings(LocaleName localeName) {
  return ControllerClient(settings::controllerHost(), std::nullopt, std::move(localeName));
}

ControllerClient ControllerClient::probeFromSettings() {
  return ControllerClient(settings::probeHost(), std::nullopt, {}, kProbeTimeout);
}

QString ControllerClient::languageCode() const {
  return localeName_().left(2);
}

QString ControllerClient::hostName() const {
  const qsizetype colon = host_.indexOf(QLatin1Char(':'));
  return colon < 0 ? host_ : host_.left(colon);
}

int ControllerClient::port() const {
  const qsizetype colon = host_.indexOf(QLatin1Char(':'));
  return colon < 0 ? 443 : host_.mid(colon + 1).toInt();
}

QCoro::Task<std::optional<QHostAddress>> ControllerClient::resolve() const {
  QHostAddress literal;
  if (literal.setAddress(hostName())) {
    co_return literal;
  }
  // A named awaiter: GCC 12 destroys an aggregate-initialised temporary in a co_await twice.
  LookupAwaiter lookup{hostName(), QHostInfo()};
  const QHostInfo info = co_await lookup;
  const QList<QHostAddress> addresses = info.addresses();
  for (const QHostAddress& address : addresses) {
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
      co_return address;
    }
  }
  if (addresses.isEmpty()) {
    co_return std::nullopt;
  }
  co_return addresses.first();
}

ControllerClient ControllerClient::pinnedTo(const QHostAddress& address) const {
  ControllerClient pinned = *this;
  pinned.pinned_ = address;
  return pinned;
}

QString ControllerClient::pinnedAddress() const {
  if (pinned_.isNull()) {
    return QString();
  }
  const QString address = pinned_.protocol() == QAbstractSocket::IPv6Protocol
                              ? QLatin1Char('[') + pinned_.toString() + QLatin1Char(']')
                              : pinned_.toString();
  return address + QLatin1Char(':') + QString::number(port());
}

QUrl ControllerClient::url(const QString& path) const {
  const QString authority = pinned_.isNull() ? host_ : pinnedAddress();
  return QUrl(QStringLiteral("https://") + authority + QLatin1Char('/') + path);
}

QNetworkRequest ControllerClient::request(const QString& path) const {
  QNetworkRequest request(url(path));
  QSslConfiguration tls = tls_ ? *tls_ : QSslConfiguration::defaultConfiguration();
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  request.setSslConfiguration(tls);
  if (!pinned_.isNull()) {
    // Sent to the address, spoken to the name: the certificate and the virtual host are the
    // name's.
    request.setPeerVerifyName(hostName());
    request.setRawHeader("Host", host_.toUtf8());
  }
  request.setRawHeader("Lang", languageCode().toUtf8());
  request.setTransferTimeout(int(transferTimeout_.count()));
  return request;
}

QCoro::Task<ControllerReply> ControllerClient::get(const QString& path) const {
  return exchange(request(path), std::nullopt);
}

QCoro::Task<ControllerReply> ControllerClient::postForm(const QString& path,
                                                        const FormFields& fields) const {
  QNetworkRequest post = request(path);
  post.setHeader(QNetworkRequest::ContentTypeHeader,
                 QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"));
  return exchange(std::move(post), encodeForm(fields));
}

QCoro::Task<ControllerReply> ControllerClient::connectActive(const DeviceInfo& device,
                                                             const Server& server,
                                                             const QString& appVersion) const {
  return postForm(QStringLiteral("connect/active"),
                  {{QStringLiteral("device_id"), device.deviceId},
                   {QStringLiteral("public_key"), device.publicKey},
                   {QStringLiteral("os_type"), QString::fromLatin1(ThisPlatform().osType)},
                   {QStringLiteral("vpn_server_idx"), server.idx()},
                   {QStringLiteral("app_version"), appVersion}});
}

QCoro::Task<std::optional<VersionInfo>> ControllerClient::fetchVersion() const {
  return readVersion(get(QString::fromLatin1(ThisPlatform().versionPath)));
}

}  // namespace app
