#include "app/main/my_app.h"

#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <iostream>
#include <memory>

#include "app/desktop/user_settings.h"
#include "app/l10n/app_localizations.h"
#include "app/main/app_window.h"
#include "app/main/flow_launcher.h"
#include "app/main/localization.h"
#include "app/main/server_list_state.h"
#include "app/main/service_status_watch.h"
#include "app/main/system_tray.h"
#include "app/main/tray_controller.h"
#include "app/main/update_check.h"
#include "app/main/vpn_main_state.h"
#include "app/views/app_view.h"
#include "app/views/server_list_view.h"
#include "engine/qt/window_frame.h"

namespace app {
namespace {

constexpr QSize kWindowSize(400, 600);

}  // namespace
void RegisterPlatformPieces(const engine::qt::AppContext& context) {
  if (context.applicationVersion == nullptr) {
    std::cerr << "version reader: registration failed: no implementation" << std::endl;
  }
  if (context.launchUrl == nullptr) {
    std::cerr << "url launcher: registration failed: no implementation" << std::endl;
  }
}

void SetUpWindow(const engine::qt::AppContext& context) {
  engine::qt::WindowFrame* frame = context.windowFrame;
  if (frame == nullptr) {
    std::cerr << "appWindow has not been implemented." << std::endl;
    return;
  }
  frame->SetMinimumSize(kWindowSize);
  frame->SetMaximumSize(kWindowSize);
  frame->SetSize(kWindowSize);
  frame->SetAlignment(engine::qt::WindowFrame::Alignment::kBottomRight);
  frame->Show();
}

bool main(const engine::qt::AppContext& context) {
  QWidget* window = context.window;
  if (window == nullptr) {
    return false;
  }
  LoadApplicationFonts(context.assetsPath);
  auto* l10n = new Localization(ResolveLanguage(QLocale::system().uiLanguages()), window);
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
          ControllerClient::fromSettings(),
          ControllerClient::probeFromSettings(),
          readVersion,
          appWindow,
          tray,
          l10n,
          new UserSettings(UserSettings::DefaultFile(), window),
      },
      window);
  *stateRef = state;
  new ServiceStatusWatch(*context.messenger, state, l10n, window);
  auto* update =
      new UpdateCheck(ControllerClient::fromSettings(), readVersion,
                      context.launchUrl ? std::function<bool(const QString&)>(context.launchUrl)
                                        : std::function<bool(const QString&)>(),
                      l10n, window);
  QObject::connect(update, &UpdateCheck::launchFailed, state, [state, l10n] {
    state->showDialog(l10n->error(), l10n->texts().downloadPageNotOpened());
  });
  // The list page gets its own state, which starts from the last list loaded; the page lets it
  // go when it closes.
  state->setServerListPage([state](const std::optional<Server>& held) -> QObject* {
    auto* listState =
        new ServerListViewState(ControllerClient::fromSettings(), held, state->serverList(), state);
    QObject::connect(listState, &ServerListViewState::listLoaded, state,
                     &VPNMainState::rememberServerList);
    return listState;
  });
  const auto pageView = [state, l10n, assets](QObject* page, QWidget* parent) -> QWidget* {
    auto* listState = qobject_cast<ServerListViewState*>(page);
    return listState ? new ServerListView(listState, state->pages(), *l10n, assets, parent)
                     : nullptr;
  };
  auto* root = new AppView(*state, *update, *l10n, assets, pageView, window);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(root);
  // The tray first, then the update check, then the server list, none waiting for another.
  tray->initSystemTray();
  LaunchFlow(update->checkWindowsUpdate(), QStringLiteral("checkWindowsUpdate"), {});
  state->initState();
  if (context.windowFrame == nullptr) {
    SetUpWindow(context);  // reports the missing facility; the window stays hidden
    return true;
  }
  context.windowFrame->WhenReady([context] { SetUpWindow(context); });
  return true;
}

}  // namespace app

#if defined(_WIN32)
#define TARVONETH_APP_ENTRY
#else
#define TARVONETH_APP_ENTRY __attribute__((visibility("default")))
#endif

extern "C" TARVONETH_APP_ENTRY bool tarvoneth_app_main(const engine::qt::AppContext& context) {
  app::RegisterPlatformPieces(context);
  return app::main(context);
}
