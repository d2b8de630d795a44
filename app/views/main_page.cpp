/*
 * Builds the main screen and swaps its content as the state changes. Both state signals run
 * showState(), which shows a loading view while the state is loading and otherwise removes it and
 * makes sure the connection view exists. The content, notice and logo are placed by hand between
 * the title bar's height and the band's fixed height. The swapped widgets are held in QPointers,
 * so a deleted one reads as null.
 */
#include "app/views/main_page.h"

#include <QPainter>

#include "app/main/screen_log.h"
#include "app/views/page_stack.h"
#include "app/views/theme.h"
#include "app/views/view_assets.h"

namespace app {
namespace {

constexpr int kBandHeight = 80;
constexpr QSize kLogo(125, 45);

}  // namespace

MainPage::MainPage(VPNMainState& state, const Localization& l10n, const QString& assetsPath,
                   QWidget* parent)
    : QWidget(parent),
      state_(&state),
      l10n_(l10n),
      assetsPath_(assetsPath),
      logo_(LoadUiImage(assetsPath, QStringLiteral("assets/ui/lumet-logo.png"))),
      titleBar_(new TitleBar(state.appWindow(), this)) {
  setObjectName(QStringLiteral("mainPage"));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Theme::get().background);
  setPalette(palette);
  connect(&state, &VPNMainState::stateChanged, this, &MainPage::showState);
  connect(&state, &VPNMainState::dialogsChanged, this, &MainPage::showState);
  // Run once now and again for each change of language.
  const auto name = [this] {
    titleBar_->setAccessibleNames(l10n_.texts().settings(), l10n_.texts().closeWindow());
  };
  name();
  connect(&l10n, &Localization::languageChanged, this, name);
  // The signals only tell of later changes, so the present state is shown here.
  showState();
}

void MainPage::showState() {
  if (!state_) {
    return;
  }
  if (state_->isLoading()) {
    // Dialog changes come here too, so a view that already exists is kept.
    if (!loading_) {
      loading_ = new LoadingView(l10n_.fetchingServerList(), this);
      loading_->setGeometry(contentRect());
      loading_->show();
    }
    // Nothing turns while a dialog (a failed load's) waits for the user.
    loading_->setAnimating(!state_->topDialog());
    return;
  }
  // The list is in: the connection view, once, for the rest of the run.
  delete loading_;
  if (!connection_) {
    connection_ = new ConnectionView(*state_, l10n_, assetsPath_, this);
    connection_->setGeometry(contentRect());
    connection_->show();
    // Tab goes from the power button to "Change", then to the settings and the cross.
    QWidget::setTabOrder(connection_->powerButton(), connection_->serverRow());
    // Each call puts its second widget right after its first, so the pairs must be given in the
    // order of the chain.
    QWidget::setTabOrder(connection_->serverRow(), titleBar_->settingsButton());
    QWidget::setTabOrder(titleBar_->settingsButton(), titleBar_->closeButton());
    // PageStack::pop() falls back on this control when the widget that had the focus here cannot
    // take it back.
    PageStack::SetFirstControl(*this, connection_->powerButton());
  }
}

namespace {

// The note: wrapped text on a light panel; a click on it puts it away.
class Notice final : public QLabel {
 public:
  Notice(const QString& text, QWidget* parent) : QLabel(text, parent) {
    const Theme& theme = Theme::get();
    setObjectName(QStringLiteral("notice"));
    setWordWrap(true);
    setFont(theme.font(13));
    setMargin(10);
    setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.listRow);
    palette.setColor(QPalette::WindowText, theme.text);
    setPalette(palette);
  }

 protected:
  // Deleted later, since this handler still runs inside the note; notice_ then becomes null by
  // itself.
  void mouseReleaseEvent(QMouseEvent*) override { deleteLater(); }
};

}  // namespace

void MainPage::showNotice(const QString& text) {
  // A new note replaces the one still showing; with none, deleting null does nothing.
  delete notice_;
  notice_ = new Notice(text, this);
  placeNotice();
  notice_->show();
  notice_->raise();
  LogScreen(QStringLiteral("notice: ") + text);
}

void MainPage::placeNotice() {
  if (notice_) {
    // Leaves 16 on either side: a page 360 wide gives a note of 328, whose height follows from how
    // its text wraps at that width.
    const int width = this->width() - 32;
    notice_->setGeometry(16, titleBar_->height() + 4, width, notice_->heightForWidth(width));
  }
}

// For a page 640 high with a title bar of 40, the content starts at 40 and is 640 - 40 - 80 = 520
// high, ending where the band begins.
QRect MainPage::contentRect() const {
  const int top = titleBar_->height();
  return {0, top, width(), height() - top - kBandHeight};
}

QRect MainPage::bottomBandRect() const {
  return {0, height() - kBandHeight, width(), kBandHeight};
}

QRect MainPage::logoRect() const {
  const QRect band = bottomBandRect();
  return {band.left() + (band.width() - kLogo.width()) / 2,
          band.top() + (band.height() - kLogo.height()) / 2, kLogo.width(), kLogo.height()};
}

void MainPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The title bar keeps its own height, which placeNotice() and contentRect() build on; only its
  // width follows the page.
  titleBar_->setGeometry(0, 0, width(), titleBar_->height());
  placeNotice();
  for (QWidget* content : {static_cast<QWidget*>(loading_), static_cast<QWidget*>(connection_)}) {
    if (content != nullptr) {
      content->setGeometry(contentRect());
    }
  }
}

void MainPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!logo_.isNull()) {
    painter.drawPixmap(logoRect(), logo_);
  }
}

}  // namespace app
