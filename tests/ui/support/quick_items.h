#pragma once

#include <QQuickItem>
#include <QString>

namespace test_support {

// The visible item of that name, searched through the drawn tree (dialogs live in the window's
// overlay, outside the screen's own items).
inline QQuickItem* findVisible(QQuickItem* root, const QString& name) {
  if (root == nullptr || !root->isVisible()) {
    return nullptr;
  }
  if (root->objectName() == name) {
    return root;
  }
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = findVisible(child, name)) {
      return found;
    }
  }
  return nullptr;
}

}  // namespace test_support
