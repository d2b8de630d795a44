#include "app/main/my_app.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickView>
#include <iostream>
#include <memory>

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
#include "engine/qt/window_frame.h"

namespace app {
namespace {

constexpr QSize kWindowSize(400, 600);

// The application fonts; Pretendard is the default, so Korean has glyphs on machines without a
// Hangul font of their own.
void LoadFonts(const QString& assetsPath) {
  const QDir fonts(assetsPath + QStringLiteral("/fonts"));
  bool pretendard = false;
  for (const QString& file :
       fonts.entryList({"*.otf", "*.ttf", "*.woff2", "*.woff"}, QDir::Files)) {
    const int id = QFontDatabase::addApplicationFont(fonts.filePath(file));
    pretendard = pretendard || (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(
                                               QStringLiteral("Pretendard")));
  }
  if (pretendard) {
    QFont font(QStringLiteral("Pretendard"));
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
  }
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
  LoadFonts(context.assetsPath);
  auto* view = qobject_cast<QQuickView*>(context.window);
  if (view == nullptr) {
    return false;
  }
  auto* l10n = new Localization(ResolveLanguage(QLocale::system().uiLanguages()), view);
  const std::function<QString()> readVersion =
      context.applicationVersion ? std::function<QString()>(context.applicationVersion) : nullptr;
  const QUrl assets = QUrl::fromLocalFile(context.assetsPath + QLatin1Char('/'));
  auto* appWindow = new AppWindow(context.windowFrame, view);
  // The tray's "Connect" runs the state's toggle; the state is made right after the tray.
  auto stateRef = std::make_shared<QPointer<VPNMainState>>();
  auto* tray = new TrayController(
      context.trayIcon, appWindow, context.assetsPath,
      [stateRef] {
        if (*stateRef) {
          (*stateRef)->toggleVPN();
        }
      },
      view);
  auto* state = new VPNMainState(
      VPNMainState::Collaborators{
          AgentClient(*context.messenger),
          ControllerClient::fromSettings(),
          ControllerClient::probeFromSettings(),
          readVersion,
          appWindow,
          tray,
          l10n,
      },
      view);
  *stateRef = state;
  new ServiceStatusWatch(*context.messenger, state, l10n, view);
  auto* update =
      new UpdateCheck(ControllerClient::fromSettings(), readVersion,
                      context.launchUrl ? std::function<bool(const QString&)>(context.launchUrl)
                                        : std::function<bool(const QString&)>(),
                      l10n, view);
  QObject::connect(update, &UpdateCheck::launchFailed, state, [state, l10n] {
    state->showDialog(l10n->error(), l10n->texts().downloadPageNotOpened());
  });
  // The list page gets its own state; the page deletes it when it closes.
  state->setServerListPage(
      QUrl(QStringLiteral("qrc:/qt/qml/Tarvoneth/App/qml/ServerListView.qml")),
      [state, l10n, assets](const std::optional<Server>& held) {
        auto* listState = new ServerListViewState(ControllerClient::fromSettings(), held,
                                                  state->serverList(), state);
        QObject::connect(listState, &ServerListViewState::listLoaded, state,
                         &VPNMainState::rememberServerList);
        return QVariantMap{
            {QStringLiteral("listState"), QVariant::fromValue<QObject*>(listState)},
            {QStringLiteral("l10n"), QVariant::fromValue<QObject*>(l10n)},
            {QStringLiteral("assets"), assets},
        };
      });
  view->setColor(Qt::white);
  view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
  view->setInitialProperties({
      {QStringLiteral("l10n"), QVariant::fromValue<QObject*>(l10n)},
      {QStringLiteral("mainState"), QVariant::fromValue<QObject*>(state)},
      {QStringLiteral("updateCheck"), QVariant::fromValue<QObject*>(update)},
      {QStringLiteral("assets"), assets},
  });
  view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tarvoneth/App/qml/MyApp.qml")));
  if (view->status() != QQuickView::Ready) {
    for (const auto& error : view->errors()) {
      std::cerr << "app: " << error.toString().toStdString() << std::endl;
    }
    return false;
  }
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

extern "C" __attribute__((visibility("default"))) bool tarvoneth_app_main(
    const engine::qt::AppContext& context) {
  app::RegisterPlatformPieces(context);
  return app::main(context);
}
