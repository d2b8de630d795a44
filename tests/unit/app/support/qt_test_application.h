#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <exception>
#include <optional>
#include <utility>

namespace test_support {

// The one QCoreApplication of a test program, made on first use.
void ensureQtApplication();

// Runs the event loop until `task` ends, then returns its result or throws its exception.
// (QCoro::waitFor of QCoro 0.8 never returns when the task throws.)
template <typename T>
T await(QCoro::Task<T> task) {
  QEventLoop loop;
  std::optional<T> result;
  std::exception_ptr failure;
  bool done = false;
  const auto run = [&]() -> QCoro::Task<> {
    try {
      result.emplace(co_await std::move(task));
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
    loop.quit();
  };
  const QCoro::Task<> running = run();
  if (!done) {
    loop.exec();
  }
  // What the task left to be deleted goes now, so that it holds no connection open.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (failure) {
    std::rethrow_exception(failure);
  }
  return std::move(*result);
}

// The same for a task without a result.
inline void await(QCoro::Task<> task) {
  const auto finished = [](QCoro::Task<> flow) -> QCoro::Task<bool> {
    co_await std::move(flow);
    co_return true;
  };
  await(finished(std::move(task)));
}

// Collects the debug and info lines of one logging category while it lives.
class LogCapture {
 public:
  explicit LogCapture(const char* category);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  QStringList lines() const;

 private:
  QtMessageHandler previous_;
};

}  // namespace test_support
