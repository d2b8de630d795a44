#include "app/main/my_app.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <iostream>
#include <memory>

#include "app/desktop/desktop_platform.h"
#include "app/desktop/login_launch.h"
#include "app/desktop/notifier.h"
#include "app/desktop/user_settings.h"
#include "app/l10n/app_localizations.h"
#include "app/main/app_window.h"
#include "app/main/connection_notices.h"
#include "app/main/flow_launcher.h"
#include "app/main/localization.h"
#include "app/main/server_list_state.h"
#include "app/main/service_status_watch.h"
#include "app/main/settings_state.h"
#include "app/main/system_tray.h"
#include "app/main/tray_controller.h"
#include "app/main/update_check.h"
#include "app/main/vpn_main_state.h"
#include "app/views/app_view.h"
#include "app/views/server_list_view.h"
#include "app/views/settings_view.h"
#include "engine/qt/first_frame.h"
#include "engine/qt/window_frame.h"

namespace app {
namespace {

constexpr QSize kWindowSize(400, 600);
// How long the controller's first exchanges wait for the window's first frame at most.
constexpr std::chrono::seconds kFirstFrameLimit(2);

// Opens a page and lets it run until it closes.
QCoro::Task<> OpenPage(Navigator& navigator, QObject* page) {
  co_await navigator.push(page);
}

}  // namespace

void RegisterPlatformPieces(const engine::qt::AppContext& context) {
  if (context.applicationVersion == nullptr) {
    std::cerr << "version reader: registration failed: no implementation" << std::endl;
  }
  if (context.launchUrl == nullptr) {
    std::cerr << "url launcher: registration failed: no implementation" << std::endl;
  }
}

void SetUpWindow(const engine::qt::AppContext& context, bool show) {
  engine::qt::WindowFrame* frame = context.windowFrame;
  if (frame == nullptr) {
    std::cerr << "appWindow has not been implemented." << std::endl;
    return;
  }
  frame->SetMinimumSize(kWindowSize);
  frame->SetMaximumSize(kWindowSize);
  frame->SetSize(kWindowSize);
  frame->SetAlignment(engine::qt::WindowFrame::Alignment::kBottomRight);
  if (show) {
    frame->Show();
  }
}

bool main(const engine::qt::AppContext& context) {
  QWidget* window = context.window;
  if (window == nullptr) {
    return false;
  }
  LoadApplicationFonts(context.assetsPath);
  auto* settings = new UserSettings(UserSettings::DefaultFile(), window);
  const QStringList systemLanguages = QLocale::system().uiLanguages();
  auto* l10n = new Localization(ChosenLanguage(settings->language(), systemLanguages), window);
  // The controller hears the language the user chose, or the system's locale for "System".
  const ControllerClient::LocaleName localeName = [settings = QPointer<UserSettings>(settings),
                                                   l10n = QPointer<Localization>(l10n)] {
    const bool chosen = settings && l10n && settings->language() != UserSettings::Language::kSystem;
    return chosen ? l10n->language() : QLocale::system().name();
  };
  const std::function<QString()> readVersion =
      context.applicationVersion ? std::function<QString()>(context.applicationVersion) : nullptr;
  const QString assets = context.assetsPath;
  auto* appWindow = new AppWindow(context.windowFrame, window);
  // The tray's "Connect" runs the state's toggle; the state is made right after the tray.
  auto stateRef = std::make_shared<QPointer<VPNMainState>>();
  auto* tray = new TrayController(
      context.trayIcon, appWindow, context.assetsPath,
      [stateRef] {
        if (*stateRef) {
          (*stateRef)->toggleVPN();
        }
      },
      window);
  auto* state = new VPNMainState(
      VPNMainState::Collaborators{
          AgentClient(*context.messenger),
          ControllerClient::fromSettings(localeName),
          ControllerClient::probeFromSettings(),
          readVersion,
          appWindow,
          tray,
          l10n,
          settings,
          context.recovery,
          {},
      },
      window);
  *stateRef = state;
  const DesktopPlatform desktop = ThisDesktop(context.trayIcon, window);
  // An entry of an older version names where the program was then: it names this one again.
  if (desktop.loginLaunch) {
    desktop.loginLaunch->updateProgram();
  }
  // The desktop's notifications, where the platform has them, while the user has them on.
  Notifier* notifier = desktop.notifier;
  const auto notifying = [settings, notifier] {
    return notifier != nullptr && settings->notifications();
  };
  if (notifier != nullptr) {
    new ConnectionNotices(*state, *notifier, *l10n, notifying, state);
    // While the window is hidden, a failure is told by a notification instead of a dialog
    // that no one would see.
    state->setTellElsewhere([window = QPointer<QWidget>(window), notifying, notifier](
                                const QString& title, const QString& message) {
      const QWidget* top = window ? window->window() : nullptr;
      if (top == nullptr || (top->isVisible() && !top->isMinimized()) || !notifying()) {
        return false;
      }
      notifier->notify(title, message);
      return true;
    });
  }
  new ServiceStatusWatch(*context.messenger, state, window);
  auto* update =
      new UpdateCheck(ControllerClient::fromSettings(localeName), readVersion,
                      context.launchUrl ? std::function<bool(const QString&)>(context.launchUrl)
                                        : std::function<bool(const QString&)>(),
                      l10n, window);
  QObject::connect(update, &UpdateCheck::launchFailed, state, [state, l10n] {
    state->showDialog(l10n->error(), l10n->texts().downloadPageNotOpened());
  });
  QObject::connect(update, &UpdateCheck::offerChanged, update, [update, l10n, notifier, notifying] {
    if (update->offered() && notifying()) {
      notifier->notify(QStringLiteral("Tarvoneth VPN"),
                       l10n->texts().updateAvailable(update->version()));
    }
  });
  // The list page gets its own state, which starts from the last list loaded; the page lets it
  // go when it closes.
  state->setServerListPage([state, localeName](const std::optional<Server>& held) -> QObject* {
    auto* listState = new ServerListState(ControllerClient::fromSettings(localeName), held,
                                          state->serverList(), state);
    QObject::connect(listState, &ServerListState::listLoaded, state,
                     &VPNMainState::rememberServerList);
    return listState;
  });
  const auto pageView = [state, l10n, assets](QObject* page, QWidget* parent) -> QWidget* {
    if (auto* listState = qobject_cast<ServerListState*>(page)) {
      return new ServerListView(listState, state->pages(), *l10n, assets, parent);
    }
    if (auto* settingsPage = qobject_cast<SettingsState*>(page)) {
      return new SettingsView(settingsPage, state->pages(), *l10n, parent);
    }
    return nullptr;
  };
  auto* root = new AppView(*state, *update, *l10n, assets, pageView, window);
  QObject::connect(root->mainPage()->titleBar()->settingsButton(), &QAbstractButton::clicked, state,
                   [state, settings, l10n, systemLanguages, notifier, desktop] {
                     if (state->pages().depth() > 0) {
                       return;  // one page at a time
                     }
                     auto* page = new SettingsState(
                         *settings, *l10n, desktop.loginLaunch,
                         {notifier != nullptr, desktop.serviceBlocksTraffic}, systemLanguages);
                     LaunchFlow(OpenPage(state->pages(), page), QStringLiteral("openSettings"), {});
                   });
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(root);
  // The tray first, then the update check, then the server list, none waiting for another.
  tray->initSystemTray();
  appWindow->setHasTray(tray->available());
  if (!tray->available() && !settings->noTrayNoticeShown()) {
    root->mainPage()->showNotice(l10n->texts().noTrayNotice());
    settings->setNoTrayNoticeShown();
  }
  QObject::connect(appWindow, &AppWindow::keptOpen, root->mainPage(),
                   [root, l10n] { root->mainPage()->showNotice(l10n->texts().noTrayNotice()); });
  // Ctrl+Q ends the program from the window, as the tray's "Exit" does.
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), window);
  QObject::connect(quit, &QShortcut::activated, appWindow, &AppWindow::close);
  // The controller is asked once the window has drawn its first frame: the TLS library and the
  // first exchange then cost the window no start time.
  const auto startFlows = [update, state] {
    LaunchFlow(update->checkWindowsUpdate(), QStringLiteral("checkWindowsUpdate"), {});
    state->initState();
  };
  if (context.windowFrame == nullptr) {
    startFlows();
    SetUpWindow(context);  // reports the missing facility; the window stays hidden
    return true;
  }
  // Hidden in the tray when the user chose so or the login entry asks so, and only when there
  // is a tray to bring it back from.
  const bool hidden = (settings->startHidden() ||
                       QCoreApplication::arguments().contains(LoginLaunch::kHiddenFlag)) &&
                      tray->available();
  if (hidden) {
    startFlows();
  } else {
    // A turn later still, so that what else waits for the first frame (the test host's report of
    // it) goes first.
    engine::qt::WhenFirstDrawn(
        window, [window, startFlows] { QTimer::singleShot(0, window, startFlows); },
        kFirstFrameLimit);
  }
  context.windowFrame->WhenReady([context, hidden] { SetUpWindow(context, !hidden); });
  return true;
}

}  // namespace app

// TARVONETH_APP_ENTRY comes from the build: exported from app.so, plain where the app is
// linked into the program.
extern "C" TARVONETH_APP_ENTRY bool tarvoneth_app_main(const engine::qt::AppContext& context) {
  app::RegisterPlatformPieces(context);
  return app::main(context);
}
