/*
 * Runs a coroutine that nobody awaits and turns whatever exception ends it into a logged warning
 * and a call to the optional failure handler; a flow that ends normally reports nothing.
 */
#include "app/main/flow_launcher.h"

#include <QLoggingCategory>
#include <exception>

#include "app/failures.h"

Q_LOGGING_CATEGORY(lcFlows, "tarvoneth.app.flows")

namespace app {
namespace {

// The parameters are taken by value so that they live in the coroutine's own frame, which outlasts
// the LaunchFlow() call once the flow waits.
QCoro::Task<> Guard(QCoro::Task<> flow, QString name,
                    std::function<void(const QString&)> onFailure) {
  QString failure;
  try {
    co_await std::move(flow);
    co_return;
  } catch (const ShapeFailure& shape) {
    failure = QStringLiteral("shape failure: ") + shape.text();
  } catch (const RecoverableFailure& recoverable) {
    failure = QStringLiteral("unhandled failure: ") + recoverable.text();
  } catch (const std::exception& other) {
    failure = QStringLiteral("unexpected failure: ") + QString::fromUtf8(other.what());
  } catch (...) {
    failure = QStringLiteral("unknown failure");
  }
  qCWarning(lcFlows).noquote() << name << "ended by" << failure;
  if (onFailure) {
    onFailure(failure);
  }
}

}  // namespace

void LaunchFlow(QCoro::Task<> flow, QString name, std::function<void(const QString&)> onFailure) {
  // The guard runs eagerly up to its first wait and then on its own.
  Guard(std::move(flow), std::move(name), std::move(onFailure));
}

}  // namespace app
