// Qt for Windows as scripts/windows_qt builds it (static, MinGW): a Widgets program on the Windows
// platform plugin, and HTTPS through Schannel awaited with QCoro's header-only coroutines.
#include <gtest/gtest.h>
#include <windows.h>

#include <QApplication>
#include <QCoroSignal>
#include <QCoroTask>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWidget>
#include <memory>

#include "app/desktop/platform_notifier.h"
#include "app/desktop/win32/tray_notifier.h"
#include "engine/qt/tray_icon.h"
#include "engine/qt/uncached_icon.h"

namespace {

class QtWindowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app = std::make_unique<QApplication>(argc, argv); }
  static void TearDownTestSuite() { app.reset(); }

 private:
  static inline int argc = 1;
  static inline char name[] = "qt_windows_test";
  static inline char* argv[] = {name, nullptr};
  static inline std::unique_ptr<QApplication> app;
};

// This Qt has no ICO reader, so the tray's .ico images come from the PNGs rendered beside them.
TEST_F(QtWindowsTest, TheTrayIconsHaveAnImage) {
  for (const char* image : {"try_on", "try_off", "try_wait"}) {
    const QString path =
        QStringLiteral("Z:" TARVONETH_APP_ASSETS_DIR "/assets/") + QLatin1String(image) + ".ico";
    const QIcon icon = engine::qt::UncachedIcon(path);
    EXPECT_FALSE(icon.isNull()) << image;
    EXPECT_EQ(icon.pixmap(QSize(32, 32)).size(), QSize(32, 32)) << image;
  }
}

// The program's notifications on Windows are the tray icon's balloon messages: shown while the
// icon is in the notification area, dropped before.
TEST_F(QtWindowsTest, NotificationsAreTheTrayIconsBalloonMessages) {
  engine::qt::TrayIcon tray;
  EXPECT_FALSE(tray.ShowMessage(QStringLiteral("Tarvoneth VPN"), QStringLiteral("before")));
  QObject owner;
  app::Notifier* notifier = app::CreatePlatformNotifier(&tray, &owner);
  ASSERT_NE(dynamic_cast<app::TrayNotifier*>(notifier), nullptr);
  notifier->notify(QStringLiteral("Tarvoneth VPN"), QStringLiteral("dropped: no icon yet"));

  const QString icon = QStringLiteral("Z:" TARVONETH_APP_ASSETS_DIR "/assets/try_on.ico");
  ASSERT_TRUE(tray.Init(QStringLiteral("Tarvoneth VPN"), icon, QStringLiteral("Tarvoneth VPN")));
  EXPECT_TRUE(tray.ShowMessage(QStringLiteral("Tarvoneth VPN"), QStringLiteral("VPN Connected")));
  notifier->notify(QStringLiteral("Tarvoneth VPN"), QStringLiteral("VPN Connected"));
}

TEST_F(QtWindowsTest, WidgetIsANativeWindowOfTheWindowsPlatformAndPaints) {
  EXPECT_EQ(QGuiApplication::platformName(), "windows");

  QWidget widget;
  widget.resize(120, 80);
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
  widget.setPalette(palette);
  widget.setAutoFillBackground(true);
  widget.show();

  const auto window = reinterpret_cast<HWND>(widget.winId());
  ASSERT_TRUE(IsWindow(window));
  EXPECT_TRUE(IsWindowVisible(window));
  const QImage image = widget.grab().toImage();
  EXPECT_EQ(image.size(), QSize(120, 80));
  EXPECT_EQ(image.pixelColor(60, 40), QColor(0x12, 0x34, 0x56));
}

TEST_F(QtWindowsTest, TlsBackendIsSchannel) {
  EXPECT_TRUE(QSslSocket::availableBackends().contains("schannel"))
      << QSslSocket::availableBackends().join(", ").toStdString();
  EXPECT_EQ(QSslSocket::activeBackend(), "schannel");
  EXPECT_TRUE(QSslSocket::supportsSsl());
}

// The reply's error once it finishes (a transfer time-out ends it with OperationCanceledError).
QCoro::Task<QNetworkReply::NetworkError> Get(QNetworkAccessManager& network, const QUrl& url) {
  QNetworkRequest request(url);
  request.setTransferTimeout(20'000);
  const std::unique_ptr<QNetworkReply> reply(network.get(request));
  co_await qCoro(reply.get(), &QNetworkReply::finished);
  co_return reply->error();
}

// A loopback listener that answers a TLS client in plain HTTP and hangs up: Schannel sends its
// client hello, and the request fails during the handshake (Wine's Schannel waits for more data
// after the answer, so the hang-up ends it there; Windows rejects the answer itself), never by
// the transfer time-out.
TEST_F(QtWindowsTest, HttpsRequestSendsAClientHelloAndFailsOnAPlainAnswer) {
  QTcpServer listener;
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
  QByteArray received;
  QObject::connect(&listener, &QTcpServer::newConnection, [&] {
    QTcpSocket* client = listener.nextPendingConnection();
    QObject::connect(client, &QTcpSocket::readyRead, [&, client] {
      received += client->readAll();
      client->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
      client->disconnectFromHost();
    });
  });

  QNetworkAccessManager network;
  const QUrl url(QStringLiteral("https://127.0.0.1:%1/").arg(listener.serverPort()));
  const QNetworkReply::NetworkError error = QCoro::waitFor(Get(network, url));
  EXPECT_TRUE(error == QNetworkReply::SslHandshakeFailedError ||
              error == QNetworkReply::RemoteHostClosedError)
      << "error " << error;

  // A TLS handshake record (0x16), protocol major version 3.
  ASSERT_GE(received.size(), 2);
  EXPECT_EQ(received[0], 0x16);
  EXPECT_EQ(received[1], 0x03);
}

}  // namespace
