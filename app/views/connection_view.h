#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "app/main/localization.h"
#include "app/main/vpn_main_state.h"
#include "app/views/power_button.h"
#include "app/views/server_row.h"

namespace app {

// The tunnel's panel, 440 x 440 over the round pattern and centred (the 400-wide window cuts
// its sides): the status, the power button (its ring while a run goes on) and the chosen server
// with its "Change" action, in one centred column.
class ConnectionView final : public QWidget {
  Q_OBJECT

 public:
  ConnectionView(VPNMainState& state, const Localization& l10n, const QString& assetsPath,
                 QWidget* parent = nullptr);

  QString statusText() const { return status_; }
  PowerButton* powerButton() const { return power_; }
  ServerRow* serverRow() const { return row_; }
  // The panel's place in this view.
  QRect panelRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showState();

  QPointer<VPNMainState> state_;
  const Localization& l10n_;
  QPixmap pattern_;
  QString status_;
  QRectF statusBox_;
  PowerButton* power_;
  ServerRow* row_;
  bool logging_ = false;
};

}  // namespace app
