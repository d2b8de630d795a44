#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <optional>

#include "app/model/server.h"

namespace app {

// The main screen's server button, 260 x 52: the chosen server's flag in a thin frame and its
// "CC-Name" label at the left, "Change" and a forward arrow at the right. The label takes the
// room up to "Change" and is cut with an ellipsis only beyond it.
class ServerRow final : public QAbstractButton {
  Q_OBJECT

 public:
  ServerRow(const QString& assetsPath, const QString& changeText, QWidget* parent = nullptr);

  void setServer(const std::optional<Server>& server);
  void setChangeText(const QString& text);
  // The label as drawn ("KR-Seoul"), and the flag file's country code.
  QString label() const;
  QString flagCode() const { return flagCode_; }
  // The label as the row can show it (cut when it is longer than the room).
  QString shownLabel() const;
  // Where the label may draw: from after the flag to just before "Change".
  QRectF labelRoom() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString assetsPath_;
  QString changeText_;
  std::optional<Server> server_;
  QString flagCode_;
  QPixmap flag_;
};

}  // namespace app
