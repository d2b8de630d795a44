#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

#include "app/controller_reply.h"
#include "app/form_encoding.h"
#include "app/model/device_info.h"
#include "app/model/server.h"
#include "app/version_info.h"

namespace app {

// The controller's web API over HTTPS: "https://" + host + "/" + path, with the "Lang" header.
// Every request is one exchange on an HTTP client opened for it and closed after it; no
// retries or other headers are added to the client's own defaults. A failed exchange
// (network or TLS) is a RecoverableFailure; an answer, whatever its status, is a
// ControllerReply. A transfer that stalls longer than the client's time limit ends as a
// time-out failure, so an unreachable server never keeps a flow waiting for minutes. A client
// is a small value: each request copies what it needs, so the client
// may go before the request ends.
class ControllerClient {
 public:
  // The platform's locale name, such as "ko_KR"; read anew for every request.
  using LocaleName = std::function<QString()>;

  // How long a transfer may go without a byte before it is given up: controller requests and
  // the connectivity probe.
  static constexpr std::chrono::milliseconds kControllerTimeout{20000};
  static constexpr std::chrono::milliseconds kProbeTimeout{10000};

  // `host` is a host name with an optional port ("controller.test:8443"). `tls` says which
  // certificate authorities to trust, by default the platform's store, which is read when the
  // first request is made (not when the client is: starting the TLS library takes time and
  // memory that a window's first frame should not wait for). The peer is always verified,
  // whatever `tls` says. `localeName` defaults to the system's.
  explicit ControllerClient(QString host, std::optional<QSslConfiguration> tls = std::nullopt,
                            LocaleName localeName = {},
                            std::chrono::milliseconds transferTimeout = kControllerTimeout);

  // The product's client: the controller host compiled into the application and the
  // platform's own certificate store.
  // `localeName` defaults to the system's.
  static ControllerClient fromSettings(LocaleName localeName = {});
  // The product's connectivity probe: the probe host compiled into the application.
  static ControllerClient probeFromSettings();

  const QString& host() const { return host_; }
  // The host's name without the port, and the port (443 when the host names none).
  QString hostName() const;
  int port() const;

  // The host's address, looked up once (an IPv4 address when it has one); none when the lookup
  // failed.
  QCoro::Task<std::optional<QHostAddress>> resolve() const;
  // This client sent to `address` instead of the host's name: the TLS peer name and the "Host"
  // header stay the host's, so the certificate is checked as before, but no name lookup is made.
  ControllerClient pinnedTo(const QHostAddress& address) const;
  // The address a pinned client connects to, "192.0.2.1:443" or "[2001:db8::1]:443"; empty for
  // a client that is not pinned.
  QString pinnedAddress() const;
  // The "Lang" value: the first two characters of the locale name ("ko_KR" gives "ko").
  QString languageCode() const;
  QUrl url(const QString& path) const;

  QCoro::Task<ControllerReply> get(const QString& path) const;
  QCoro::Task<ControllerReply> postForm(const QString& path, const FormFields& fields) const;

  // "connect/active": the form of the device, this platform's OS type ("WIN", "LINUX"), the
  // chosen server's "idx" and the application version. The caller reads the reply (ConnectAnswer).
  QCoro::Task<ControllerReply> connectActive(const DeviceInfo& device, const Server& server,
                                             const QString& appVersion) const;

  // "agents/version/<platform>": the version announced for this platform, or none when the
  // status is not 200.
  QCoro::Task<std::optional<VersionInfo>> fetchVersion() const;

 private:
  QNetworkRequest request(const QString& path) const;

  QString host_;
  QHostAddress pinned_;
  std::optional<QSslConfiguration> tls_;  // none: the platform's default
  LocaleName localeName_;
  std::chrono::milliseconds transferTimeout_;
};

}  // namespace app
