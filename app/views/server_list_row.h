#pragma once

#include <QAbstractButton>

#include "app/model/server.h"
#include "app/views/state_icon.h"

namespace app {

// One row of the server list, 60 high with round ends: the flag in its frame, "CC-Name" in
// Poppins and the load bars. The marked row is white with a blue outline and label; the others
// are light grey. Under the mouse it is tinted blue.
class ServerListRow final : public QAbstractButton {
  Q_OBJECT

 public:
  ServerListRow(const QString& assetsPath, QWidget* parent = nullptr);

  void setServer(const Server& server);
  const Server& server() const { return server_; }
  QString label() const;
  QString flagCode() const { return server_.countryCode().toLower(); }
  const StateIcon& stateIcon() const { return *icon_; }
  // The label's box in this row.
  QRect labelRect() const;

  static constexpr int kHeight = 60;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString assetsPath_;
  Server server_;
  StateIcon* icon_;
};

}  // namespace app
