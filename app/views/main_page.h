#pragma once

#include <QLabel>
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
  // A note across the top of the content, above whatever shows there, until it is clicked.
  void showNotice(const QString& text);
  // The note shown now, or null.
  QLabel* notice() const { return notice_; }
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
  void placeNotice();
  QRect contentRect() const;

  QPointer<VPNMainState> state_;
  const Localization& l10n_;
  QString assetsPath_;
  QPixmap logo_;
  TitleBar* titleBar_;
  QPointer<LoadingView> loading_;
  QPointer<ConnectionView> connection_;
  QPointer<QLabel> notice_;
};

}  // namespace app
