#include "host/posix/run_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <csignal>
#include <memory>

#include "engine/engine_project.h"
#include "engine/qt/first_frame.h"
#include "engine/qt/qt_engine.h"
#include "host/posix/main_window.h"
#include "host/posix/service_connection.h"
#include "host/posix/single_instance.h"
#include "host/posix/window_arguments.h"

namespace host {
namespace {

int signalPipe[2] = {-1, -1};

void OnQuitSignal(int) {
  const char byte = 1;
  (void)!::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the loop like closing the window, so the tunnel still goes down.
void QuitOnSignals(QApplication& app) {
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    return;
  }
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] { app.quit(); });
  struct sigaction action {};
  action.sa_handler = &OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

// Ends the loop when the main window is closed.
class QuitOnClose final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      QCoreApplication::quit();
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

int RunHost(int& argc, char** argv, const HostFolders& folders) {
  if (const auto status = AnswerBeforeQt(argc, argv)) {
    return *status;
  }
  QApplication app(argc, argv);
  if (const auto status = AnswerAfterQt(QCoreApplication::arguments())) {
    return *status;
  }
  app.setQuitOnLastWindowClosed(false);
  // The desktop entry's name is the Wayland app id, by which the compositor finds the entry's
  // icon and name.
  QGuiApplication::setDesktopFileName(QStringLiteral("tarvoneth"));
  // The name a desktop shows for the program where it shows no window: the tray item's title
  // and id, the accessibility tree's application. X11's WM_CLASS keeps the program's file name
  // as its instance, which the desktop entry's StartupWMClass names.
  QCoreApplication::setApplicationName(QStringLiteral("Tarvoneth VPN"));

  const engine::EngineProject project("data");
  MainWindow window;

  std::filesystem::path lockFolder = folders.instanceLock;
  if (lockFolder.empty()) {
    lockFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
  }
  SingleInstance instance(lockFolder, [&window, &folders] {
    window.BringForward();
    if (folders.onActivated) {
      folders.onActivated();
    }
  });
  if (!instance.Acquire()) {
    return 1;
  }

  engine::qt::QtEmbedder embedder(folders.program);
  embedder.setRecoveryPolicy(folders.recovery);
  if (!window.Open(embedder, project)) {
    return 1;
  }
  ServiceConnection service(folders.agentSocket, window.engine()->messenger());
  service.Start();
  // Closing the main window (the tray's "Exit") ends the loop.
  window.window()->installEventFilter(new QuitOnClose(&app));
  if (folders.onFirstFrame) {
    engine::qt::WhenFirstDrawn(window.window(), folders.onFirstFrame);
  }
  QuitOnSignals(app);
  app.exec();
  // Still the one instance while the service takes this window's tunnel down: a new start
  // meanwhile gives way instead of racing the take-down.
  service.TakeDownOwnTunnel(std::chrono::seconds(15));
  return 0;
}

}  // namespace host
