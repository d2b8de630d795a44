#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <filesystem>

#include "app/controller_client.h"
#include "app/support/demo_controller_process.h"

namespace test_support {

// TLS that trusts the test CA of `certificateDir` and nothing else: the seam by which tests
// bring their CA, the way a system brings its own.
inline QSslConfiguration trustingTestCa(
    const std::filesystem::path& certificateDir = DemoControllerProcess::trustedCertificates()) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setCaCertificates(
      QSslCertificate::fromPath(QString::fromStdString((certificateDir / "ca.crt").string())));
  return tls;
}

// A client of the controller, trusting the test CA, in the given locale.
inline app::ControllerClient clientOf(const DemoControllerProcess& controller,
                                      const QString& localeName = QStringLiteral("en_US")) {
  return app::ControllerClient(controller.host(), trustingTestCa(),
                               [localeName] { return localeName; });
}

}  // namespace test_support
