#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "app/main/localization.h"
#include "app/main/vpn_main_state.h"
#include "app/views/connection_view.h"
#include "app/views/loading_view.h"
#include "app/views/title_bar.h"

namespace app {

// The main screen: the title bar, the content (the loading view until the first list is in,
// then the connection view) and the bottom band with the logo.
class MainPage final : public QWidget {
  Q_OBJECT

 public:
  MainPage(VPNMainState& state, const Localization& l10n, const QString& assetsPath,
           QWidget* parent = nullptr);

  TitleBar* titleBar() const { return titleBar_; }
  // The content shown now: one of the two is null.
  LoadingView* loadingView() const { return loading_; }
  ConnectionView* connectionView() const { return connection_; }
  // The logo's place on the page.
  QRect logoRect() const;
  QRect bottomBandRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showState();
  QRect contentRect() const;

  QPointer<VPNMainState> state_;
  const Localization& l10n_;
  QString assetsPath_;
  QPixmap logo_;
  TitleBar* titleBar_;
  QPointer<LoadingView> loading_;
  QPointer<ConnectionView> connection_;
};

}  // namespace app
