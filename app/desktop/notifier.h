#pragma once

#include <QString>

namespace app {

// Tells the user something while the window may be hidden.
class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual void notify(const QString& summary, const QString& body) = 0;
};

}  // namespace app
