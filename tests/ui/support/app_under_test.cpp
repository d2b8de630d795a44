/*
 * Builds the whole app window in one process around a scripted agent and a demo controller
 * process, so that tests can click through it and read its state. The constructor sets the agent's
 * answers, then joins the state, the pages and the window, and shows the window; nothing is loaded
 * until `load`. After that a connection run goes in two halves: `startRunHeldAtTheTunnel` stops it
 * at the agent's unanswered toggle call, and `finishRun` gives that answer. Each step waits for
 * the state it leads to, so a test can check right after it returns.
 */
#include "support/app_under_test.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/main/server_list_state.h"
#include "app/support/test_clients.h"
#include "app/views/server_list_view.h"
#include "contract/agent_contract.h"
#include "support/widget_probe.h"

namespace test_support {
namespace {

namespace method = contract::agent_channel::method;
using nlohmann::json;

constexpr char kClientInfo[] = R"({"device_id":"0b7c3a52-1f6e-4a8e-9d1a-3c5e7f9a1b2c",)"
                               R"("public_key":"YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWE="})";

// The test page's view: the initial server's name, and its two buttons.
QWidget* TestPageView(TestPageState* state, app::Navigator& navigator, QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName(QStringLiteral("testPage"));
  page->setAutoFillBackground(true);
  // The page owns its state from here on, so both go together when the page is deleted.
  state->setParent(page);
  auto* layout = new QVBoxLayout(page);
  auto* back = new QPushButton(QStringLiteral("Back"), page);
  back->setObjectName(QStringLiteral("backArrow"));
  auto* pick = new QPushButton(QStringLiteral("Pick"), page);
  pick->setObjectName(QStringLiteral("pickButton"));
  auto* initial =
      new QPushButton(state->initialServer ? state->initialServer->serverName() : "", page);
  initial->setObjectName(QStringLiteral("initialServerLabel"));
  layout->addWidget(back);
  layout->addWidget(initial);
  layout->addWidget(pick);
  QObject::connect(back, &QPushButton::clicked, &navigator, [&navigator] { navigator.pop(); });
  // `pick` is a child of the page that owns `state`, so the captured pointer is not used after the
  // page is gone. The chosen server is copied into the result; with none chosen, an invalid
  // QVariant goes back.
  QObject::connect(pick, &QPushButton::clicked, &navigator, [&navigator, state] {
    navigator.pop(state->pickedServer ? QVariant::fromValue(*state->pickedServer) : QVariant());
  });
  return page;
}

}  // namespace

class AppUnderTest::CloseCounter final : public QObject {
 public:
  // Counts close events as they arrive, whether or not the window then accepts them. The base
  // class returns false, so the event still reaches the window.
  bool eventFilter(QObject* watched, QEvent* event) override {
    count += event->type() == QEvent::Close ? 1 : 0;
    return QObject::eventFilter(watched, event);
  }
  int count = 0;
};

AppUnderTest::AppUnderTest(Options options)
    : l10n_(options.language), closeCounter_(std::make_unique<CloseCounter>()) {
  json servers = options.servers;
  // An empty list is replaced as well as a missing one, so options cannot ask for a controller
  // without servers. The default entry is what the tests see as "KR-Seoul", from its country code
  // and name.
  if (servers.is_null() || servers.empty()) {
    servers = json::array({{{"idx", "1"},
                            {"server_name", "Seoul"},
                            {"country_code", "KR"},
                            {"public_ip", "203.0.113.10"},
                            {"dns", "10.77.0.1"},
                            {"port", 51820},
                            {"public_key", "dGhpcyBpcyB0aGUgc2VydmVyJ3MgcHVibGljIGtleSE="},
                            {"interface", "trvkr1"}}});
  }
  controller_ = std::make_unique<DemoControllerProcess>(
      json{{"servers", servers}, {"faults", options.faults}});
  // Default answers for a run that succeeds; a test replaces one by calling `on` again for the
  // same method.
  agent_.on(method::kGetLastServerInfo, {TestAgent::text("")});
  agent_.on(method::kGetClientInfo, {TestAgent::text(kClientInfo)});
  agent_.on(method::kModifyTunnel, {TestAgent::integer(1)});
  agent_.on(method::kToggleTunnel, {TestAgent::integer(1)});

  window_ = std::make_unique<QWidget>();
  window_->setWindowTitle(QStringLiteral("Tarvoneth VPN"));
  window_->installEventFilter(closeCounter_.get());
  frame_ = std::make_unique<engine::qt::WindowFrame>(window_.get());
  appWindow_ = std::make_unique<app::AppWindow>(frame_.get());
  const app::ControllerClient client = clientOf(*controller_, QStringLiteral("en_US"));
  // Never asked to check here: no dialog of its own covers the screen.
  update_ = std::make_unique<app::UpdateCheck>(app::ControllerClient(QStringLiteral("127.0.0.1:1")),
                                               nullptr, nullptr, &l10n_);
  state_ = std::make_unique<app::VPNMainState>(app::VPNMainState::Collaborators{
      app::AgentClient(agent_.messenger()),
      client,
      client,
      [] { return QStringLiteral("1.1.0"); },
      appWindow_.get(),
      &tray_,
      &l10n_,
      nullptr,
      // A tunnel that dies is tried again in a test's time.
      {std::chrono::milliseconds(10), std::chrono::milliseconds(40), 3},
  });
  app::VPNMainState* state = state_.get();
  app::PageStack::PageView pageView;
  // The page factory and the view builder are chosen as a pair: the builder casts to the type its
  // factory makes and returns null for any other.
  if (options.realListPage) {
    // `serverList()` is read when the page is opened, so the page starts from the servers held at
    // that moment, not from those at construction.
    state_->setServerListPage([state, client](const std::optional<app::Server>& held) {
      return new app::ServerListState(client, held, state->serverList(), state);
    });
    pageView = [this](QObject* page, QWidget* parent) -> QWidget* {
      auto* list = qobject_cast<app::ServerListState*>(page);
      return list ? new app::ServerListView(list, state_->pages(), l10n_,
                                            QStringLiteral(TARVONETH_APP_ASSETS_DIR), parent)
                  : nullptr;
    };
  } else {
    state_->setServerListPage(
        [](const std::optional<app::Server>& held) { return new TestPageState(held); });
    pageView = [this](QObject* page, QWidget* parent) -> QWidget* {
      auto* test = qobject_cast<TestPageState*>(page);
      return test ? TestPageView(test, state_->pages(), parent) : nullptr;
    };
  }
  // The window is the parent and deletes the view; `view_` is only a plain pointer to it.
  view_ = new app::AppView(*state_, *update_, l10n_, QStringLiteral(TARVONETH_APP_ASSETS_DIR),
                           pageView, window_.get());
  auto* layout = new QVBoxLayout(window_.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  // Equal minimum and maximum keep the window at 400 by 600.
  frame_->SetMinimumSize(QSize(400, 600));
  frame_->SetMaximumSize(QSize(400, 600));
  frame_->SetSize(QSize(400, 600));
  frame_->Show();
  // EXPECT, because the ASSERT macros return from the function and cannot be used in a
  // constructor.
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
}

AppUnderTest::~AppUnderTest() {
  window_.reset();  // the views go before the state they show
  // Reset here, while the members it was given pointers to, such as `tray_` and `l10n_`, still
  // exist.
  state_.reset();
}

int AppUnderTest::closings() const {
  return closeCounter_->count;
}

// The end of loading and the appearance of the connection view are awaited separately, as the view
// may still be null or hidden. A failed ASSERT leaves only this helper; the test itself goes on.
void AppUnderTest::load() {
  state_->initState();
  ASSERT_TRUE(waitFor([&] { return !state_->isLoading(); }));
  ASSERT_TRUE(waitFor([&] {
    return view_->mainPage()->connectionView() != nullptr &&
           view_->mainPage()->connectionView()->isVisible();
  }));
}

// Needs `load` first, since it clicks a button of the connection view. The wait makes sure that
// the agent holds a call for `finishRun` to answer.
void AppUnderTest::startRunHeldAtTheTunnel() {
  agent_.on(contract::agent_channel::method::kToggleTunnel, {agent_.hold()});
  click(view_->mainPage()->connectionView()->powerButton());
  ASSERT_TRUE(waitFor([&] { return agent_.holding(); }));
}

// 1 ends the run connected and 0 disconnected. The wait is only for the end of connecting, so the
// outcome is left for the test to check.
void AppUnderTest::finishRun(std::int32_t tunnelUp) {
  agent_.answerHeld(tunnelUp);
  ASSERT_TRUE(waitFor([&] { return !state_->isConnecting(); }));
}

}  // namespace test_support
