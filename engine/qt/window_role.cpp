#include "engine/qt/window_role.h"

#include <QWidget>
#if QT_CONFIG(accessibility)
#include <QAccessibleWidget>
#endif

namespace engine::qt {

#if QT_CONFIG(accessibility)
namespace {

constexpr const char* kWindowProperty = "tarvonethAnnouncedWindow";

// Asked for every object's interface, most derived class first; answers only for the marked
// windows and leaves everything else to Qt's own factories.
QAccessibleInterface* WindowInterface(const QString& className, QObject* object) {
  if (className != QLatin1String("QWidget") || object == nullptr || !object->isWidgetType() ||
      !object->property(kWindowProperty).toBool()) {
    return nullptr;
  }
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

}  // namespace

void AnnounceAsWindow(QWidget& window) {
  static const bool installed = [] {
    QAccessible::installFactory(&WindowInterface);
    return true;
  }();
  (void)installed;
  window.setProperty(kWindowProperty, true);
}
#else
void AnnounceAsWindow(QWidget&) {}
#endif

}  // namespace engine::qt
